/*
 * Looks up entries of a folder by name, trying the exact spelling first and scanning the folder
 * for a match in another letter case when that fails.
 */
#include "folder_files.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "text.h"

namespace fs = std::filesystem;

namespace qv {

std::string FindInFolder(const std::string& folder, const std::string& name) {
  const std::string exact = JoinPath(folder, name);
  std::error_code ec;
  // symlink_status does not follow links, so a link whose target is gone still counts as existing.
  if (fs::exists(fs::symlink_status(exact, ec)) || name.empty()) return exact;
  // With ec given, a folder that cannot be opened yields an empty range and the exact path is
  // returned.
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string entryName = entry.path().filename().string();
    if (EqualsNoCase(entryName, name)) return JoinPath(folder, entryName);
  }
  return exact;
}

namespace {

bool StatFile(FileInfo& info) {
  struct stat st {};
  // stat follows links; a directory or failed call leaves info as it was.
  if (::stat(info.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  info.isFile = true;
  info.size = static_cast<uintmax_t>(st.st_size);
  info.modified = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
  return true;
}

}  // namespace

FileInfo FindFileInFolder(const std::string& folder, const std::string& name) {
  FileInfo info;
  info.path = JoinPath(folder, name);
  if (StatFile(info) || name.empty()) return info;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string entryName = entry.path().filename().string();
    // The exact name has already failed StatFile above.
    if (entryName == name || !EqualsNoCase(entryName, name)) continue;
    FileInfo other;
    other.path = JoinPath(folder, entryName);
    if (StatFile(other)) return other;
  }
  return info;
}

bool IsPathLikeName(const std::string& name) {
  return name.find_first_of("/\\") != std::string::npos || name == "." || name == "..";
}

}  // namespace qv
