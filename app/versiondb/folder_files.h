// File look-ups in version folders, where names are compared without regard to letter case.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace qv {

// The path of the entry of folder named name: the exact name when it exists, else the first
// entry whose name differs only in letter case, else folder + "/" + name.
std::string FindInFolder(const std::string& folder, const std::string& name);

struct FileInfo {
  std::string path;
  bool isFile = false;  // a regular file was found
  uintmax_t size = 0;
  std::chrono::system_clock::time_point modified{};
};
// The regular file of folder named name: the exact name first, else the first entry whose name
// differs only in letter case. One status call when the exact name exists.
FileInfo FindFileInFolder(const std::string& folder, const std::string& name);

// Names that would leave the folder they are joined to: a separator, "." or "..".
bool IsPathLikeName(const std::string& name);

}  // namespace qv
