/*
 * Maps folder numbers to paths and creates or empties folders. The paths derive from one shared
 * FolderRoots record, taken from the environment at the first query unless SetFolderRoots supplied
 * one before. GetAppFolder only composes a path; creating the folder is a separate step through
 * CreateFolderPath, which reports a failure to the user.
 */
#include "app_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "text.h"

namespace fs = std::filesystem;

namespace qv {
namespace {

std::optional<FolderRoots>& Roots() {
  static std::optional<FolderRoots> roots;
  return roots;
}

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return {};
}

// The folder of the running program.
std::string ProgramFolder() {
  // The link names the running executable whatever the working directory; if it can't be read, the
  // current folder stands in.
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path(ec).string() : exe.parent_path().string();
}

bool IsInstallationFolder(int32_t folder) {
  return folder == AppFolderHelp || folder == AppFolderGraphics;
}

}  // namespace

FolderRoots FolderRoots::FromEnvironment() {
  FolderRoots roots;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME counts as unset, since the paths would otherwise move with the
  // working directory.
  if (xdg && xdg[0] == '/') {
    roots.localAppData = xdg;
  } else if (std::string home = HomeFolder(); !home.empty()) {
    roots.localAppData = home + "/.local/share";
  }
  roots.SetProgramFolder(ProgramFolder());
  return roots;
}

void FolderRoots::SetProgramFolder(const std::string& programFolder) {
  const fs::path dir(programFolder);
  const fs::path shared = dir.parent_path() / "share" / "qvupdate";
  std::error_code ec;
  // /usr/bin leads to /usr/share/qvupdate only if that folder exists; otherwise even a folder
  // named bin is its own installation.
  if (dir.filename() == "bin" && fs::is_directory(shared, ec)) {
    installFolder = shared.string();
    readOnlyInstall = true;
  } else {
    installFolder = programFolder;
    // A folder that doesn't exist fails this test too and counts as read-only.
    readOnlyInstall = ::access(programFolder.c_str(), W_OK) != 0;
  }
}

void SetFolderRoots(const FolderRoots& roots) {
  Roots() = roots;
}

const FolderRoots& GetFolderRoots() {
  if (!Roots()) Roots() = FolderRoots::FromEnvironment();
  return *Roots();
}

std::string GetAppFolder(int32_t folder) {
  const FolderRoots& roots = GetFolderRoots();
  const std::string base = roots.localAppData + "/Veltrane/qvUpdate";
  switch (folder) {
    case AppFolderVersions:
      return base + "/Versions";
    case AppFolderBackup:
      return base + "/Backup";
    case AppFolderHelp:
      return JoinPath(roots.installFolder, "Help");
    case AppFolderGraphics:
      return JoinPath(roots.installFolder, "Graphics");
    case AppFolderTemp:
      return base + "/Temp";
    case AppFolderDownloads:
      return base + "/Temp/Downloads";
    case AppFolderDecompress:
      return base + "/Temp/Decompress";
    case AppFolderImports:
      return base + "/Imports";
    // The base, error log and settings folders share this path, as does any unknown number.
    default:
      return base;
  }
}

bool CreateAppFolder(int32_t folder, Prompts& prompts) {
  if (IsInstallationFolder(folder) && GetFolderRoots().readOnlyInstall) return true;
  return CreateFolderPath(GetAppFolder(folder), prompts);
}

bool CreateAllAppFolders(Prompts& prompts) {
  // Stops at the first failure, so the user gets one message, not one per folder.
  for (int32_t f = 0; f < kAppFolderCount; ++f) {
    if (!CreateAppFolder(f, prompts)) return false;
  }
  return true;
}

bool CreateFolderPath(const std::string& path, Prompts& prompts) {
  std::error_code ec;
  if (!path.empty() && fs::is_directory(path, ec)) return true;
  ec.clear();
  fs::path current = fs::path(path).is_absolute() ? fs::path("/") : fs::current_path(ec);
  bool ok = !ec && !path.empty();
  // Creates one level at a time. Both slash kinds end a name and empty names are skipped, so
  // "/a//b/" visits /a, then /a/b. After the last name start passes the path's size, which ends
  // the loop.
  for (size_t start = 0; ok && start <= path.size();) {
    size_t end = path.find_first_of("/\\", start);
    if (end == std::string::npos) end = path.size();
    std::string name = path.substr(start, end - start);
    start = end + 1;
    if (name.empty()) continue;
    current /= name;
    if (!fs::is_directory(current, ec)) {
      ec.clear();
      fs::create_directory(current, ec);
      ok = !ec;
    }
  }
  if (!ok) {
    prompts.MsgBox("Path " + path + " doesn't exist and could not be created." + "\r\n" +
                   "Please check with your system administrator that you have full access to "
                   "this path");
  }
  return ok;
}

void DeleteFilesInFolder(const std::string& folder) {
  std::error_code ec;
  // Paths are collected first, because removing entries during the iteration leaves it unspecified
  // which ones it still reports. A missing folder yields no entries.
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.is_regular_file(ec) && !entry.path().filename().string().starts_with(".")) {
      files.push_back(entry.path());
    }
  }
  for (const auto& file : files) fs::remove(file, ec);  // a file that cannot be deleted stays
}

}  // namespace qv
