// The build: the entries tested in a fixed order, then setup.dat, the archive and the import.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app_folders.h"
#include "archive.h"
#include "number.h"
#include "setup_dat.h"
#include "setup_read_back.h"
#include "text.h"
#include "version_builder.h"
#include "version_db.h"

namespace fs = std::filesystem;

namespace qv {
namespace {

const std::string kRebuildWarning =
    "\r\nIf you continue to build this version you will directly violate the sequential "
    "numbering constraint!\r\nONLY CLICK YES IF YOU ARE RE-BUILDING A BROKEN VERSION!";

// The length of a source file as setup.dat lists it; 0 when it cannot be read.
int32_t SourceLength(const std::string& path) {
  std::error_code ec;
  const uintmax_t size = fs::file_size(path, ec);
  return ec ? 0 : ClampToInt32(static_cast<double>(size));
}

// The folder of a chosen path: the text before its last separator.
std::string FolderOf(const std::string& path) {
  const size_t pos = path.find_last_of("/\\");
  return pos == std::string::npos ? std::string() : path.substr(0, pos);
}

}  // namespace

BuildResult clsVersionBuilder::Build(const ArchivePathChooser& chooseArchivePath) {
  BuildResult result;
  auto fail = [&](const std::string& message, BuilderEntry focus = BuilderEntry::None) {
    prompts_.MsgBox(message);
    result.message = message;
    result.focus = focus;
    return result;
  };
  // A question answered No ends the build with its text.
  auto refused = [&](const std::string& question, const std::string& title = "",
                     BuilderEntry focus = BuilderEntry::None,
                     MsgButtons buttons = MsgButtons::YesNo) {
    if (prompts_.MsgBox(question, buttons, MsgIcon::None, title) == MsgAnswer::Yes) {
      return false;
    }
    result.message = question;
    result.focus = focus;
    return true;
  };

  // 1 to 8: the entries.
  if (setupDatVersion_ != kSetupDatVersion1) {
    return fail("Please select a valid Setup.dat version", BuilderEntry::SetupDatVersion);
  }
  if (!knownDeviceType()) {
    return fail("You must select a valid product type", BuilderEntry::DeviceType);
  }
  if (idCode_.empty()) return fail("You must select an ID Code", BuilderEntry::IDCode);
  if (idName_.empty()) {
    return fail("You must type a description of this ID Code", BuilderEntry::IDName);
  }
  // The ID name is a line of setup.dat; like the release type it stays one plain line.
  if (const std::string refusal = NameRefusal("ID name", idName_); !refusal.empty()) {
    return fail(refusal, BuilderEntry::IDName);
  }
  const auto release = WholeInt32(releaseNumber_);
  if (!release || *release < 0) {
    return fail("You must supply a valid release number", BuilderEntry::ReleaseNumber);
  }
  if (versionDisplay_.empty()) {
    return fail("You must supply a valid display name for this version (genius!)",
                BuilderEntry::VersionDisplay);
  }
  // The release type becomes part of the archive's name, cut at "_" on import, and of the
  // version's folder name.
  if (const std::string refusal = NameRefusal("release type", releaseType_); !refusal.empty()) {
    return fail(refusal, BuilderEntry::ReleaseType);
  }
  if (releaseType_.empty() && refused(kFullProductionQuestion, "", BuilderEntry::ReleaseType)) {
    return result;
  }
  if (setupFiles_.empty()) {
    return fail("You must add at least one file to make a valid setup (geeez wake up!)",
                BuilderEntry::SetupFiles);
  }
  for (const auto& f : setupFiles_) {
    std::error_code ec;
    if (!fs::exists(f.sourcePath, ec)) {
      return fail("Setup file " + f.sourcePath + " doesn't exist anymore!",
                  BuilderEntry::SetupFiles);
    }
  }

  // 9: release numbers stay sequential.
  if (database_) {
    const int32_t largest = database_->A_GetLargestImageNumberBySearch(deviceType_, idCode_);
    if (*release < largest &&
        refused("Release " + std::to_string(largest) +
                    " has already been built for this device/IDCode!" + kRebuildWarning,
                kBadImageNumberTitle, BuilderEntry::ReleaseNumber, MsgButtons::YesNoDefaultNo)) {
      return result;
    }
    if (database_->prop_GetVersionBySearch(deviceType_, idCode_, *release, releaseType_) &&
        refused("An IDENTICAL RELEASE has already been built!" + kRebuildWarning,
                kIdenticalBuildTitle, BuilderEntry::ReleaseNumber)) {
      return result;
    }
  }

  // 10: the description of the version.
  clsSetupDat1 setup;
  std::string message;
  if (!setup.ASetDeviceSectionInfo(deviceType_, idCode_, idName_, *release, versionDisplay_,
                                   message)) {
    return fail("Cannot set setup.dat DEVICE section information - " + message);
  }
  for (const auto& f : setupFiles_) {
    if (!setup.AAddSetupFile(f.name, SourceLength(f.sourcePath), message)) {
      return fail("Error adding the setup file " + f.name + " to setup.dat - " + message,
                  BuilderEntry::SetupFiles);
    }
  }

  // 11 to 16: the flash contents.
  if (setupDatVersion_ != kSetupDatVersion1) {
    return fail("if you would chose a valid setup.dat version, that'd be great!",
                BuilderEntry::SetupDatVersion);
  }
  if (appRows_.empty()) {
    return fail("You need to add at least one application file (*.x) or this will all end badly!",
                BuilderEntry::ApplicationFiles);
  }
  auto stored = [](const auto& row) { return row.store; };
  if (std::none_of(appRows_.begin(), appRows_.end(), stored)) {
    return fail(
        "You must check at least one application file to be loaded into the flash or you will "
        "create the worlds most expensive coaster!",
        BuilderEntry::ApplicationFiles);
  }
  if (!std::all_of(appRows_.begin(), appRows_.end(), stored) &&
      refused(kUnstoredAppQuestion, "", BuilderEntry::ApplicationFiles)) {
    return result;
  }
  for (const auto& row : appRows_) {
    if (!WholeInt32(row.programNumber)) {
      return fail("The application file " + row.name + " has an invalid program number assigned",
                  BuilderEntry::ApplicationFiles);
    }
    // A title of spaces is as blank to setup.dat as an empty one once the row is written there.
    if (row.title.empty() || (row.store && TrimSpaces(row.title).empty())) {
      return fail("The application file " + row.name + " has an invalid description",
                  BuilderEntry::ApplicationFiles);
    }
    const auto twins = std::count_if(appRows_.begin(), appRows_.end(), [&](const auto& other) {
      return other.programNumber == row.programNumber;
    });
    if (twins > 1) {
      return fail(
          "The application file number " + row.programNumber + " has been assigned more than once",
          BuilderEntry::ApplicationFiles);
    }
  }
  if (bootFile_.empty()) return fail("Select a boot file or else!", BuilderEntry::BootFile);
  if (!std::all_of(scriptRows_.begin(), scriptRows_.end(), stored) &&
      refused(kUnstoredScriptQuestion, "", BuilderEntry::Scripts)) {
    return result;
  }
  if (finalization_.empty() && refused(kNoFinalizationQuestion, "", BuilderEntry::Finalization)) {
    return result;
  }

  // 17: the boot file, applications, scripts, statements and notes.
  if (!setup.A_SetBootFile(bootFile_, message)) {
    return fail("Cannot set the boot file in setup.dat - " + message, BuilderEntry::BootFile);
  }
  for (const auto& row : appRows_) {
    if (row.store &&
        !setup.A_AddAppFile(*WholeInt32(row.programNumber), row.title, row.name, message)) {
      return fail("Unable to set applciation file in setup.dat " + row.name + " - " + message,
                  BuilderEntry::ApplicationFiles);
    }
  }
  for (const auto& row : scriptRows_) {
    if (row.store && !setup.A_AddScriptFile(row.name, message)) {
      return fail("Unable to add script file in setup.dat " + row.name, BuilderEntry::Scripts);
    }
  }
  setup.prop_Finalization(finalization_);
  setup.prop_Notes(notes_);

  // 18, 19: the archive's name is fixed; the user only picks its folder.
  const std::string archiveName = ArchiveFileName(deviceType_, idCode_, *release, releaseType_);
  // An installation the user may not write (an installed package) takes no archive: the dialog
  // then starts in the user's own folder of the program.
  const FolderRoots& roots = GetFolderRoots();
  const auto chosen = chooseArchivePath(
      roots.readOnlyInstall ? GetAppFolder(AppFolderBase) : roots.installFolder, archiveName);
  if (!chosen) return result;
  const std::string archivePath = JoinPath(FolderOf(*chosen), archiveName);

  // 20: setup.dat and copies of the files side by side, as the archive holds them.
  const std::string work = GetAppFolder(AppFolderDecompress);
  std::error_code ec;
  fs::create_directories(work, ec);
  DeleteFilesInFolder(work);
  const std::string setupPath = JoinPath(work, "setup.dat");
  if (!setup.AWriteFile(setupPath, message)) {
    return fail("Unable to write the setup.dat file - " + message);
  }
  if (const std::string difference = ReadBackDifference(setup, setupPath); !difference.empty()) {
    return fail("Unable to write the setup.dat file - " + difference);
  }
  std::string fileList = setupPath;
  for (const auto& f : setupFiles_) {
    const std::string copy = JoinPath(work, f.name);
    fs::copy_file(f.sourcePath, copy, fs::copy_options::overwrite_existing, ec);
    if (ec) return fail("Unable to copy file " + f.sourcePath + " - " + ec.message());
    fileList += std::string(kCrLf) + copy;
  }

  // 21, 22: the archive, then the import when there is a database to import into.
  if (!A_CreateArchive(archivePath, fileList, message, false)) {
    return fail("Unable to create the archive " + archiveName + " - " + message);
  }
  result.archiveCreated = true;
  result.archivePath = archivePath;
  if (!database_) {
    prompts_.MsgBox("Archive created successfully!");
    result.closeWindow = true;
    return result;
  }
  if (prompts_.MsgBox(kImportQuestion, MsgButtons::YesNo) != MsgAnswer::Yes) {
    result.closeWindow = true;
    return result;
  }
  if (!database_->A_ImportVersionFromFile(archivePath, message)) {
    return fail("Unable to import archive into database - " + message);
  }
  result.imported = true;
  result.closeWindow = true;
  return result;
}

}  // namespace qv
