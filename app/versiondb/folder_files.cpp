#include "folder_files.h"

#include <filesystem>
#include <system_error>

#include "text.h"

namespace fs = std::filesystem;

namespace qv {

std::string FindInFolder(const std::string& folder, const std::string& name) {
  const std::string exact = JoinPath(folder, name);
  std::error_code ec;
  if (fs::exists(fs::symlink_status(exact, ec)) || name.empty()) return exact;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const std::string entryName = entry.path().filename().string();
    if (EqualsNoCase(entryName, name)) return JoinPath(folder, entryName);
  }
  return exact;
}

bool IsPathLikeName(const std::string& name) {
  return name.find_first_of("/\\") != std::string::npos || name == "." || name == "..";
}

}  // namespace qv
