// The data an installation ships beside the program (calibration backups, version folders,
// archives) brought into the per-user folders, and the archives waiting in Imports imported.
#include <algorithm>
#include <filesystem>

#include "app_folders.h"
#include "controller.h"
#include "folder_files.h"
#include "signed_files.h"
#include "text.h"
#include "version_db.h"

namespace qv {

namespace fs = std::filesystem;

namespace {

// Keeps the count of moved backups readable before the next progress text replaces it.
constexpr uint32_t kBackupsShownMs = 500;

// Names of the plain files of a folder whose names end in suffix (any case), sorted.
std::vector<std::string> PlainFiles(const std::string& folder, const std::string& suffix = "") {
  // The empty default suffix takes every plain file. A folder that cannot be opened gives an empty
  // list instead of an exception, so callers need no check of their own. Sorting makes the order
  // independent of the file system.
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (it->is_regular_file(ec) && EndsWithNoCase(name, suffix)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> Subfolders(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_directory(ec)) names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool IsFolder(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool IsDigits(const std::string& s) {
  // The empty string is refused explicitly, because all_of is true for an empty range.
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The installation's folder of that name, whatever its letter case on disk.
std::string InstallationFolder(const std::string& name) {
  return FindInFolder(GetFolderRoots().installFolder, name);
}

// Without replace an existing target counts as an error: the copy returns false and the file there
// is left alone.
bool CopyFile(const std::string& from, const std::string& to, bool replace) {
  std::error_code ec;
  const auto option = replace ? fs::copy_options::overwrite_existing : fs::copy_options::none;
  return fs::copy_file(from, to, option, ec) && !ec;
}

// Creates the folder when missing; false when it is not there afterwards.
bool EnsureFolder(const std::string& path) {
  std::error_code ec;
  // Creates one level only, so parents must be made first. The error code is ignored, because what
  // counts is whether the folder is there afterwards.
  fs::create_directory(path, ec);
  return IsFolder(path);
}

}  // namespace

// Copies three kinds of data from the installation into the user's folders and leaves the
// installation's own files in place. A part is skipped when its source or target folder is
// missing. Existing backups and version folders are kept, whereas files in Imports are
// overwritten.
void clsQVUpdate::PortAppData() {
  Emit(events::CaptionChanged{"Importing data for installation..."});

  const std::string backupSource = InstallationFolder("backup");
  const std::string backupTarget = GetAppFolder(AppFolderBackup);
  if (IsFolder(backupSource) && IsFolder(backupTarget)) {
    Progress("Moving calibration backups...");
    int32_t moved = 0;
    for (const auto& name : PlainFiles(backupSource, ".apf")) {
      // A backup that is already in the user's folder wins over the shipped one and is not counted
      // as moved.
      if (FindFileInFolder(backupTarget, name).isFile) continue;
      if (CopyFile(backupSource + "/" + name, backupTarget + "/" + name, false)) ++moved;
    }
    Progress("Moved  " + std::to_string(moved) + " files");
    clock_.sleepMs(kBackupsShownMs);
  }

  const std::string versionsSource = InstallationFolder("Versions");
  const std::string versionsTarget = GetAppFolder(AppFolderVersions);
  if (IsFolder(versionsSource) && IsFolder(versionsTarget)) {
    Progress("Importing firmware versions");
    for (const auto& model : Subfolders(versionsSource)) {
      // The model folder needs something after the prefix: "QV-3310" is taken, a bare "QV-" is
      // not.
      if (model.size() <= 3 || !StartsWithNoCase(model, "QV-")) continue;
      const std::string modelTarget = versionsTarget + "/" + model;
      if (!EnsureFolder(modelTarget)) continue;
      for (const auto& id : Subfolders(versionsSource + "/" + model)) {
        // The second level must be all digits, so "105" is followed and "105a" or "tmp" is passed
        // over.
        if (id.starts_with(".") || !IsDigits(id)) continue;
        const std::string idSource = versionsSource + "/" + model + "/" + id;
        const std::string idTarget = modelTarget + "/" + id;
        if (!EnsureFolder(idTarget)) continue;
        for (const auto& version : Subfolders(idSource)) {
          const std::string target = idTarget + "/" + version;
          // A version folder the user already has is skipped as a whole, so shipped files are not
          // mixed into it.
          if (version.starts_with(".") || IsFolder(target) || !EnsureFolder(target)) continue;
          const std::string source = idSource + "/" + version;
          for (const auto& file : PlainFiles(source)) {
            CopyFile(source + "/" + file, target + "/" + file, false);
          }
        }
      }
    }
  }
  // Set whether or not there was anything to copy.
  state_.PortedAppData = true;

  const std::string importsSource = InstallationFolder("Imports");
  const std::string importsTarget = GetAppFolder(AppFolderImports);
  if (IsFolder(importsSource) && IsFolder(importsTarget)) {
    // No suffix filter here: signature files have to come along with their archives, or the later
    // check would not find them.
    for (const auto& file : PlainFiles(importsSource)) {
      CopyFile(importsSource + "/" + file, importsTarget + "/" + file, true);
    }
  }
  Emit(events::CaptionChanged{""});
}

// Works through the waiting archives in name order, checks each signature before importing, and
// gathers all failures under one error instance. One bad archive does not stop the rest.
void clsQVUpdate::ImportPendingArchives() {
  const std::string folder = GetAppFolder(AppFolderImports);
  const auto archives = PlainFiles(folder, ".zip");
  Progress("Setting up firmware for first use...");
  // Negative means that no instance has been created yet; 0 would not do, as it is the first
  // reference the log hands out.
  int32_t instance = -1;
  const TrustedKeys keys = ReadTrustedKeys(state_.WebUpdatePublicKey);
  for (const auto& name : archives) {
    const std::string path = folder + "/" + name;
    const MinisignVerdict signature = CheckSignedFile(keys, path);
    // Starts with the signature's problem. If the signature is not valid the import is not even
    // called, so this text is what gets logged; otherwise the import may fill in its own reason.
    std::string failure = signature.problem;
    if (!signature.valid || !mVersionDB->A_ImportVersionFromFile(path, failure)) {
      if (instance < 0) {
        instance =
            mErrorLog.A_InsertErrorInstance("Error Importing Firmware Archive(s)", env_.now());
      }
      mErrorLog.A_AddErrorToInstance(instance, "Failed to import " + path + " :" + failure);
    }
    std::error_code ec;
    // Archive and signature are removed after a failure as well, so the same archive is not tried
    // again at the next start. Errors from removing are ignored.
    fs::remove(path, ec);
    fs::remove(path + kSignatureSuffix, ec);
  }
  // In automation mode there is nobody to press OK; the failures are then only in the error log.
  if (instance < 0 || state_.AutomationMode) return;
  WaitForOK("Error Occurred while importing firmware archives for first use",
            std::string("One or more errors occured while importing the firmware archives "
                        "distributed with this application. ") +
                "Please try to update this program through the web-update utility or contact "
                "technical support for assistance." +
                "For details on the error click 'More Details' or click 'OK' to continue.");
  // Takes the views from the error display back to start-up, which is still going on.
  ShowMode(DisplayInitialising);
}

}  // namespace qv
