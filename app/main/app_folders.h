// The program's folders: a per-user base folder and the installation folder.
#pragma once

#include <cstdint>
#include <string>

#include "prompts.h"

namespace qv {

enum AppFolder : int32_t {
  AppFolderBase = 0,
  AppFolderVersions = 1,
  AppFolderBackup = 2,
  AppFolderHelp = 3,
  AppFolderGraphics = 4,
  AppFolderTemp = 5,
  AppFolderDownloads = 6,
  AppFolderDecompress = 7,
  AppFolderImports = 8,
  AppFolderErrorLog = 9,
  AppFolderSettings = 10,
};
inline constexpr int32_t kAppFolderCount = 11;

// Where the folders live. The defaults come from the environment ($XDG_DATA_HOME or
// ~/.local/share for the per-user data, the executable's folder for the installation); tests
// and the command line may point them elsewhere.
struct FolderRoots {
  std::string localAppData;
  std::string installFolder;
  // The installation folder holds read-only data (an installed package, or a folder the user
  // may not write): the program never creates anything there.
  bool readOnlyInstall = false;
  static FolderRoots FromEnvironment();
  // The installation of a program in programFolder: <prefix>/share/qvupdate for a program
  // installed in <prefix>/bin, else the program's own folder (a build tree).
  void SetProgramFolder(const std::string& programFolder);
};
void SetFolderRoots(const FolderRoots& roots);
const FolderRoots& GetFolderRoots();

std::string GetAppFolder(int32_t folder);
// Creates a per-user folder, or an installation folder (Help, Graphics) unless the installation
// is read-only: there a missing folder shows where its files are used, never by writing.
bool CreateAppFolder(int32_t folder, Prompts& prompts);
bool CreateAllAppFolders(Prompts& prompts);
// Creates the folder and every missing parent; tells the user when that is impossible.
bool CreateFolderPath(const std::string& path, Prompts& prompts);
// Deletes each plain, visible file of the folder once; subfolders and hidden files stay.
void DeleteFilesInFolder(const std::string& folder);

}  // namespace qv
