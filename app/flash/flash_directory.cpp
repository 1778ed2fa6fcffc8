/*
 * Converts the flash directory between entries and bytes, and does the space accounting for the
 * file area. Allocation rebuilds a page map from the entries on each call, so no map has to be
 * kept in step with them. Deleted entries are left out of the record and free their pages for
 * FirstFitPage, but still count in DirectoryFreeBytes.
 */
#include "flash_directory.h"

#include <algorithm>

#include "flash_bytes.h"
#include "flash_layout.h"

namespace qv {
std::vector<uint8_t> BuildDirectoryRecord(const std::vector<DirEntry>& entries) {
  std::vector<uint8_t> record;
  int32_t live = 0;
  // The count leads the record, so the live entries are counted before they are written.
  for (const auto& e : entries) live += e.live ? 1 : 0;
  flash::AppendWord(record, live);
  for (const auto& e : entries) {
    if (!e.live) continue;
    flash::AppendWord(record, e.id);
    flash::AppendWord(record, e.address);
    flash::AppendWord(record, e.length);
    flash::AppendWord(record, 0);
  }
  // 128 live entries make 4 + 128 * 16 = 2052 bytes, so the cut takes the last word.
  if (record.size() > static_cast<size_t>(flash::kDirectorySize))
    record.resize(flash::kDirectorySize);
  return record;
}

std::vector<DirEntry> ParseDirectoryEntries(const std::vector<uint8_t>& bytes, int32_t count,
                                            const QvDsp1Routines& dsp) {
  std::vector<DirEntry> entries;
  for (int32_t i = 0; i < count; ++i) {
    // Only three of the four words are read; the reserved one is skipped.
    int32_t at = flash::kDirectoryHeader + flash::kDirectoryEntrySize * i;
    entries.push_back(DirEntry{true, dsp.cByteWord(bytes.data(), at),
                               dsp.cByteWord(bytes.data(), at + 4),
                               dsp.cByteWord(bytes.data(), at + 8)});
  }
  return entries;
}

int32_t FirstFitPage(const std::vector<DirEntry>& entries, size_t skip, int64_t imageSize) {
  std::vector<bool> taken(flash::kPageCount, false);
  std::fill(taken.begin(), taken.begin() + flash::kFirstFilePage, true);
  for (size_t i = 0; i < entries.size(); ++i) {
    const DirEntry& e = entries[i];
    if (i == skip || !e.live || e.length == 0) continue;
    // Entries read from a damaged directory may point anywhere: only pages of the flash count.
    int64_t first = e.address / flash::kPageSize;
    // Rounds up: 257 bytes occupy 2 pages of 256.
    int64_t pages = (static_cast<int64_t>(e.length) + flash::kPageSize - 1) / flash::kPageSize;
    for (int64_t p = std::max<int64_t>(first, 0); p < first + pages && p < flash::kPageCount; ++p) {
      taken[static_cast<size_t>(p)] = true;
    }
  }
  // An exact multiple gets an extra page: 512 bytes ask for 3.
  const int64_t needed = imageSize / flash::kPageSize + 1;
  int64_t run = 0;
  for (int32_t p = 0; p < flash::kPageCount; ++p) {
    run = taken[static_cast<size_t>(p)] ? 0 : run + 1;
    // A run of 3 that ends at page 20 starts at page 18.
    if (run == needed) return static_cast<int32_t>(p - needed + 1);
  }
  return -1;
}

int32_t DirectoryFreeBytes(const std::vector<DirEntry>& entries) {
  int64_t free = flash::kFileAreaBytes;
  for (const auto& e : entries)
    free -= (static_cast<int64_t>(e.length) / flash::kPageSize + 1) * flash::kPageSize;
  // Lengths from a damaged directory can push the sum beyond 32 bits, so it is limited before
  // narrowing.
  return static_cast<int32_t>(std::clamp<int64_t>(free, INT32_MIN, INT32_MAX));
}

}  // namespace qv
