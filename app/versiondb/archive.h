// Firmware archives: flat ZIP files holding setup.dat and the files it lists.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qv {

class clsFirmVersion;

// Bounds on what one extraction may write, so that a crafted archive cannot fill the disk.
struct ArchiveLimits {
  static constexpr uint64_t kDefaultMaxTotalBytes = 256ull << 20;
  uint64_t maxTotalBytes = kDefaultMaxTotalBytes;
  // When not empty: the largest size of each entry, by name without regard to letter case; an
  // entry not named here may not be extracted.
  std::vector<std::pair<std::string, uint64_t>> entrySizes;
};

// Lists the archive's entry names into fileList (listOnly), or extracts the entries named in
// fileList (all entries when it is empty) into destFolder. Entries whose names are not bare file
// names are refused. True when errorMsg is empty.
bool A_ReadArchive(const std::string& archivePath, std::string destFolder, std::string& fileList,
                   std::string& errorMsg, bool listOnly, const ArchiveLimits& limits = {});
// Creates the archive from the files of fileList (CR LF separated), each under its bare name,
// stored (store) or compressed at the highest level.
bool A_CreateArchive(const std::string& archivePath, const std::string& fileList,
                     std::string& errorMsg, bool store);
// The text after the last "/", "\" or ":".
std::string ArchiveEntryName(const std::string& path);
// The archive name of a version: model_IDcode_image[_releasetype].zip.
std::string ArchiveFileName(int32_t deviceType, const std::string& idCode, int32_t imageNumber,
                            const std::string& releaseType);
// The files of a loaded version as A_CreateArchive takes them: its setup.dat, then every file
// that setup.dat lists, found in the version's folder.
std::string ArchiveFileList(const clsFirmVersion& version);

}  // namespace qv
