// The instrument's 128 KB flash as the file system sees it: 16 KB blocks, 256-byte pages, the
// directory at the start of block 1 and file images in pages 72 to 511.
#pragma once

#include <cstdint>

namespace qv::flash {

inline constexpr int32_t kBlockSize = 0x4000;
inline constexpr int32_t kPageSize = 256;
inline constexpr int32_t kPageCount = 512;
inline constexpr int32_t kFirstFilePage = 72;  // pages below are block 0 and the directory

inline constexpr int32_t kDirectoryAddress = 0x4000;
inline constexpr int32_t kDirectoryBlock = 1;
inline constexpr int32_t kDirectorySize = 2048;
inline constexpr int32_t kDirectoryFirstRead = 256;
inline constexpr int32_t kDirectoryHeader = 4;
inline constexpr int32_t kDirectoryEntrySize = 16;
inline constexpr int32_t kMaxFiles = 128;

inline constexpr int32_t kFileAreaBytes = (kPageCount - kFirstFilePage) * kPageSize;  // 112640
inline constexpr int32_t kMaxItems = 256;
inline constexpr int32_t kMaxFileLength = 1000000;
inline constexpr int32_t kImageHeader = 4;
inline constexpr int32_t kItemHeader = 12;

inline constexpr int32_t kTypeMask = static_cast<int32_t>(0xFFFF0000u);
inline constexpr int32_t kNumberMask = 0x0000FFFF;
inline constexpr int32_t kAppFileType = 0x10000;

inline constexpr int32_t kLive = -1;
inline constexpr int32_t kDeleted = 0;

}  // namespace qv::flash
