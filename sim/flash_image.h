// The instrument's flash as bytes: a directory at 0x4000 and file images of typed items.
// Builds an initial flash from a list of files, reads one back for inspection, and converts
// between files and the small text description used by tests and qvsim.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::sim {

constexpr uint32_t kFlashSize = 0x20000;
constexpr uint32_t kBlockSize = 0x4000;
constexpr uint32_t kDirectoryAddress = 0x4000;
constexpr uint32_t kDirectorySize = 2048;
constexpr uint32_t kFirstFilePage = 72;
constexpr uint32_t kPageSize = 256;
constexpr uint32_t kMaxFiles = 128;

constexpr uint32_t kApplicationFile = 0x10000;
constexpr uint32_t kSystemFile = 0x20000;
constexpr uint32_t kOtherFile = 0x30000;

// Data as the host holds it: a decimal number for type 1, a text for types 2 to 4, hexadecimal
// digit pairs for type 5.
struct FlashItem {
  int32_t id = 0;
  int32_t type = 0;
  std::string data;
  bool operator==(const FlashItem&) const = default;
};

struct FlashFile {
  uint32_t fileId = 0;  // type in the upper 16 bits, number in the lower
  std::vector<FlashItem> items;
  bool operator==(const FlashFile&) const = default;
};

struct DirectoryEntry {
  uint32_t fileId = 0;
  uint32_t address = 0;
  uint32_t length = 0;
};

// The bytes of one file image (item count, then each item's header and data).
std::string EncodeFileImage(const FlashFile& file);

// A flash of kFlashSize bytes, erased (0xFF) except for the directory and the images of the
// files, placed one after the other from page 72. False when they do not fit.
bool BuildFlash(const std::vector<FlashFile>& files, std::string& flash, std::string& error);
// A fully erased flash, as a unit whose file system was never set up.
std::string ErasedFlash();

bool ReadFlashDirectory(const std::string& flash, std::vector<DirectoryEntry>& entries,
                        std::string& error);
bool ReadFlashFile(const std::string& flash, const DirectoryEntry& entry, FlashFile& file,
                   std::string& error);
// Every file of the directory, in directory order.
bool ReadFlashFiles(const std::string& flash, std::vector<FlashFile>& files, std::string& error);

// Description text, one statement a line ('#' starts a comment):
//   file TYPE NUMBER          starts a file, e.g. "file 0x20000 0"
//   item ID TYPE DATA         adds an item; DATA is the rest of the line
std::string DescribeFiles(const std::vector<FlashFile>& files);
bool ParseFlashDescription(const std::string& text, std::vector<FlashFile>& files,
                           std::string& error);
// The readable dump of a flash: its description, or the reason its directory is unusable.
std::string DescribeFlash(const std::string& flash);

// The files a unit typically carries.
FlashFile CalibrationFile(const std::string& unitId);
FlashFile VersionInfoFile(int32_t imageNumber, const std::string& versionDisplay,
                          const std::string& releaseType, const std::string& date);
FlashFile ApplicationFile(uint16_t number, const std::string& title, const std::string& name,
                          const std::string& date, const std::string& programHex);

}  // namespace qv::sim
