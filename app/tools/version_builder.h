// The version builder: the entries that describe a new firmware version, the values derived from
// them, and the build that turns them into a setup.dat, a firmware archive and, when the user
// agrees, a version of the database. Windows and the command line are thin layers over it; it
// asks the user only through Prompts and the archive path chooser.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "builder_rules.h"
#include "prompts.h"

namespace qv {

class clsVersionDB;

inline constexpr const char* kSetupDatVersion1 = "Version 1";
// The builder's questions, so that a caller answering without a user can tell them apart.
inline constexpr const char* kFullProductionQuestion =
    "You have chosen to make this a full-production release! Is this your intent?";
inline constexpr const char* kBadImageNumberTitle = "BAD IMAGE NUMBER!";
inline constexpr const char* kIdenticalBuildTitle = "IDENTICAL BUILD DETECTED!";
inline constexpr const char* kUnstoredAppQuestion =
    "You have chosen to include a .x application file but have not chosen to store it to flash!"
    "\r\nIs this your intent? Click 'No' to abort!";
inline constexpr const char* kUnstoredScriptQuestion =
    "You have chosen to include at least one script file that you chose NOT to store it to flash!"
    "\r\nIs this your intent? Click 'No' to abort!";
inline constexpr const char* kNoFinalizationQuestion =
    "You haven't included any finalization script statements!"
    "\r\nIs this your intent? Click 'No' to abort!";
// The question after a successful build when a database is linked.
inline constexpr const char* kImportQuestion =
    "Archive successfully created! Do you want to import this archive into the version database?";

// The entry a failed test concerns, so that the window can put the focus on it.
enum class BuilderEntry {
  None,
  SetupDatVersion,
  DeviceType,
  IDCode,
  IDName,
  ReleaseNumber,
  ReleaseType,
  VersionDisplay,
  SetupFiles,
  ApplicationFiles,
  BootFile,
  Scripts,
  Finalization,
};

struct BuilderSetupFile {
  std::string name;
  std::string sourcePath;
  SetupFileKind kind;
};

struct BuilderAppRow {
  std::string name;
  std::string programNumber;  // as typed: tested as text
  std::string title;
  bool store = true;
};

struct BuilderScriptRow {
  std::string name;
  bool store = true;
};

struct BuildResult {
  bool archiveCreated = false;
  bool imported = false;
  // The build is over and the window goes away (also after a refused import question).
  bool closeWindow = false;
  std::string archivePath;
  // The box that ended the build: a failure or a question answered No. Empty for a success or
  // a cancelled save dialog.
  std::string message;
  BuilderEntry focus = BuilderEntry::None;
};

class clsVersionBuilder {
 public:
  // The save dialog: starts in folder, proposes name; the chosen path, or none when cancelled.
  using ArchivePathChooser =
      std::function<std::optional<std::string>(const std::string& folder, const std::string& name)>;

  explicit clsVersionBuilder(Prompts& prompts) : prompts_(prompts) {}

  void A_LinkToDataBase(clsVersionDB* database) { database_ = database; }
  clsVersionDB* database() const { return database_; }

  // The choice lists.
  static std::vector<std::string> SetupDatVersions() { return {kSetupDatVersion1}; }
  static std::vector<std::string> DeviceTypeNames();
  const std::vector<std::string>& idCodes() const { return idCodes_; }

  // What the user does.
  void ChooseSetupDatVersion(const std::string& version);
  void ChooseDeviceType(const std::string& name);
  // A code not among idCodes() leaves none chosen.
  void ChooseIDCode(const std::string& code);
  void SetIDName(const std::string& text) { idName_ = text; }
  void SetReleaseNumber(const std::string& text) { releaseNumber_ = text; }
  void SetReleaseType(const std::string& text) { releaseType_ = text; }
  void SetVersionDisplay(const std::string& text) { versionDisplay_ = text; }
  void SetNotes(const std::string& text) { notes_ = text; }
  void SetFinalization(const std::string& text) { finalization_ = text; }
  // A name not among bootChoices() leaves none chosen.
  void ChooseBootFile(const std::string& name);
  // The files of one add dialog, as full paths.
  void AddSetupFiles(const std::vector<std::string>& paths);
  void RemoveSetupFile(size_t index);
  void EditAppRow(size_t index, int32_t programNumber, const std::string& title);
  void SetAppStored(size_t index, bool store);
  void SetScriptStored(size_t index, bool store);
  void LoadDefaultFinalization();
  BuildResult Build(const ArchivePathChooser& chooseArchivePath);

  // What the window shows.
  const std::string& setupDatVersion() const { return setupDatVersion_; }
  int32_t deviceType() const { return deviceType_; }
  const std::string& deviceTypeName() const { return deviceTypeName_; }
  const std::string& idCode() const { return idCode_; }
  const std::string& idName() const { return idName_; }
  const std::string& releaseNumber() const { return releaseNumber_; }
  const std::string& releaseType() const { return releaseType_; }
  const std::string& versionDisplay() const { return versionDisplay_; }
  const std::string& notes() const { return notes_; }
  const std::string& finalization() const { return finalization_; }
  const std::vector<BuilderSetupFile>& setupFiles() const { return setupFiles_; }
  const std::vector<std::string>& bootChoices() const { return bootChoices_; }
  const std::string& bootFile() const { return bootFile_; }
  const std::vector<BuilderAppRow>& appRows() const { return appRows_; }
  const std::vector<BuilderScriptRow>& scriptRows() const { return scriptRows_; }
  // The device, ID, release and notes entries: shown once any setup.dat version is chosen.
  bool upperGroupShown() const { return !setupDatVersion_.empty(); }
  // Boot file, application rows, scripts and finalization: shown for "Version 1".
  bool lowerGroupShown() const { return setupDatVersion_ == kSetupDatVersion1; }
  // The add-files link and the build button.
  bool addFilesShown() const { return addFilesShown_; }
  bool defaultFinalizationShown() const { return defaultFinalizationShown_; }

 private:
  bool knownDeviceType() const { return deviceType_ != 0; }
  bool hasSetupFile(const std::string& name) const;
  // The refusal of one added file, or "" when it may be added; duplicates are the caller's.
  std::string refusalOf(const std::string& name, bool single) const;
  void deriveVersionDisplay();
  void rebuildLowerGroup();

  Prompts& prompts_;
  clsVersionDB* database_ = nullptr;
  std::string setupDatVersion_;
  std::string deviceTypeName_;
  int32_t deviceType_ = 0;
  std::vector<std::string> idCodes_;
  std::string idCode_;
  std::string idName_;
  std::string releaseNumber_;
  std::string releaseType_;
  std::string versionDisplay_;
  std::string notes_;
  std::string finalization_;
  std::vector<BuilderSetupFile> setupFiles_;
  std::vector<std::string> bootChoices_;
  std::string bootFile_;
  std::vector<BuilderAppRow> appRows_;
  std::vector<BuilderScriptRow> scriptRows_;
  bool addFilesShown_ = false;
  bool defaultFinalizationShown_ = false;
};

}  // namespace qv
