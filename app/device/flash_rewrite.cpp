// The rewrite of the unit's flash file system with a firmware package and its calibration.
#include <chrono>

#include "date_text.h"
#include "device_common.h"
#include "firm_version.h"
#include "qvxxxx_flash.h"
#include "text.h"

namespace qv {

namespace {

// These two values ask SaveFileToFlash to keep the type and number the file already carries. They
// are copied into fresh locals for each save, so nothing left in them by one file reaches the
// next.
constexpr int32_t kOwnType = 0;
constexpr int32_t kOwnNumber = -1;

// Unregisters the device as the flash object's progress target however the rewrite ends.
class StatusTargetLink {
 public:
  StatusTargetLink(cls_QVxxxxFlash* flash, FlashStatusTarget* target) : flash_(flash) {
    flash_->LinkStatusUpdate(target, clsQVDeviceCommon::kStatusCallbackName);
  }
  ~StatusTargetLink() { flash_->LinkStatusUpdate(nullptr, ""); }
  StatusTargetLink(const StatusTargetLink&) = delete;
  StatusTargetLink& operator=(const StatusTargetLink&) = delete;

 private:
  // Not owned: the flash object must outlive this link, whose destructor still calls it.
  cls_QVxxxxFlash* flash_;
};

}  // namespace

// Reads the application files, then the calibration backup, then the scripts, without writing to
// the unit. It appends to the lists, so the caller passes them empty. The first file that cannot
// be read ends the loading with an error that names it.
bool clsQVDeviceCommon::LoadRewriteFiles(const clsSetupDat1& setup, std::vector<RewriteFile>& apps,
                                         RewriteFile& calibration,
                                         std::vector<RewriteFile>& scripts, std::string& error) {
  std::string reason;
  for (int32_t i = 1; i <= setup.prop_NumAppFiles(); ++i) {
    int32_t number = 0;
    std::string title, name;
    setup.AGetAppFileInfo(i, number, title, name);
    if (!flash_->LoadAppFileFromDisk(number, title, name, PackageFilePath(name), reason)) {
      error = "Failed to load application file " + name + " from disk - " + reason;
      return false;
    }
    // Each load replaces the flash object's current file, so the contents are copied out before
    // the next one is read.
    apps.push_back({i, title, name, flash_->CurrentFile()});
  }

  const std::string backup = CalibrationBackupPath();
  if (!LoadCalibrationBackup(backup, reason)) {
    error = "Failed to load calibration information " + backup + " from disk - " + reason;
    return false;
  }
  calibration = {1, info_.UnitID + ".apf", backup, flash_->CurrentFile()};

  for (int32_t i = 1; i <= setup.prop_NumScripts(); ++i) {
    const std::string name = setup.prop_ScriptFileName(i);
    // A script entry without a name is skipped but keeps its place in the numbering: if the second
    // of three is empty, progress shows "1 of 3" and then "3 of 3".
    if (name.empty()) continue;
    int32_t type = 0, number = 0;
    if (!flash_->LoadFileFromDisk(PackageFilePath(name), reason, type, number)) {
      error = "Failed to load script " + name + " from disk - " + reason;
      return false;
    }
    scripts.push_back({i, name, name, flash_->CurrentFile()});
  }
  return true;
}

// Works in a fixed order: load everything, check the calibration, empty the directory, then save
// applications, calibration, scripts and version information, and finally the directory. Any
// failure returns at once with the reason in error.
bool clsQVDeviceCommon::SaveSetupToFlash(const clsSetupDat1& setup, FlashFileContents& written,
                                         std::string& error) {
  const int32_t appFiles = setup.prop_NumAppFiles();
  if (appFiles == 0) {
    error = "The setup package does not contain any application files! Setup aborted";
    return false;
  }
  // Created before the first file is loaded, so every later return, early or not, removes the
  // device as progress target.
  StatusTargetLink link(flash_.get(), this);

  // The flash is about to be emptied: every file it gets back must be in memory first, or a
  // file that cannot be read would leave the unit with an empty flash.
  std::vector<RewriteFile> apps, scripts;
  RewriteFile calibration;
  if (!LoadRewriteFiles(setup, apps, calibration, scripts, error)) return false;
  // A backup changed on disk since identification must not replace the unit's calibration.
  if (info_.CalibrationHash &&
      *info_.CalibrationHash != CalibrationHash(calibration.contents.items)) {
    // The flash has not been touched yet, so stopping here leaves the unit's files as they were.
    // The check is skipped when no hash was recorded.
    error = "Calibration backup " + calibration.name +
            " differs from the calibration read from the unit";
    return false;
  }

  std::string reason;
  // From here on the old contents are given up: a later failure returns with the new set
  // incomplete, which is why the checks that need only the disk come first.
  if (!flash_->InitDirectory(reason)) {
    error = "Error initializing flash directory - " + reason;
    return false;
  }

  // Saves the file under its own type and number, with progress.
  auto save = [this, &reason](RewriteFile& file) {
    // The contents are moved rather than copied, so a RewriteFile can be saved only once and is
    // empty of data afterwards.
    flash_->SetCurrentFile(std::move(file.contents));
    int32_t type = kOwnType, number = kOwnNumber;
    return flash_->SaveFileToFlash(type, number, reason, true);
  };
  const std::string appCount = std::to_string(appFiles);
  // Report's cancel answer is not used during the rewrite, so a cancel request does not stop it
  // between files.
  for (RewriteFile& app : apps) {
    Report("Saving Application Files  (" + std::to_string(app.index) + " of " + appCount + ")",
           app.operation, progress_.OverallPercent(0));
    if (!save(app)) {
      error = "Failed to save file " + app.name + " to flash - " + reason;
      return false;
    }
    progress_.stepsDone += 1;
  }

  Report("Saving Calibration Information", calibration.operation, progress_.OverallPercent(0));
  // Copied before the save moves the contents away. CalibrationReadsBack later compares the unit's
  // calibration with this copy.
  written = calibration.contents;
  if (!save(calibration)) {
    error = "Failed to save calibration information to flash - " + reason;
    return false;
  }
  progress_.stepsDone += 1;

  const std::string scriptCount = std::to_string(setup.prop_NumScripts());
  for (RewriteFile& script : scripts) {
    Report("Saving Script Program (" + std::to_string(script.index) + " of " + scriptCount + ")",
           script.operation, progress_.OverallPercent(0));
    if (!save(script)) {
      error = "Failed to save script " + script.name + "  to flash - " + reason;
      return false;
    }
    progress_.stepsDone += 1;
  }

  Report("Saving Version Information To Flash", "", progress_.OverallPercent(100));
  flash_->NewFile();
  flash_->AddFileItem(0, kItemTypeText, "Flash Version Information");
  flash_->AddFileItem(2, kItemTypeText, FlashDateText(std::chrono::system_clock::now()));
  // Item values are passed as text whatever their type, so the image number is converted first.
  flash_->AddFileItem(3, kItemTypeInteger, std::to_string(firmware_->prop_ImageNumber()));
  flash_->AddFileItem(4, kItemTypeText, firmware_->prop_VersionDisplayName());
  flash_->AddFileItem(5, kItemTypeText, firmware_->prop_ReleaseType());
  int32_t type = kFileTypeSystem, number = kSystemFileVersionInfo;
  // The last argument is false here and true for the package files, as this small record is saved
  // without per-file progress.
  if (!flash_->SaveFileToFlash(type, number, reason, false)) {
    error = "Unable to store firmware version information to the flash";
    return false;
  }

  if (profile_.writesBootloaderInfo) {
    progress_.stepsDone += 1;
    Report("Storing bootloader configuration", "", progress_.OverallPercent(100));
    flash_->NewFile();
    flash_->AddFileItem(0, kItemTypeText, "Bootloader Information");
    flash_->AddFileItem(10, kItemTypeInteger, "0");
    flash_->AddFileItem(11, kItemTypeReal, "20");
    flash_->AddFileItem(12, kItemTypeReal, "5");
    // Both variables are set again because the save above was given them and they still name the
    // version information file.
    type = kFileTypeSystem;
    number = kSystemFileBootloaderInfo;
    if (!flash_->SaveFileToFlash(type, number, reason, false)) {
      error = "Unable to store bootloader configuration information to the flash";
      return false;
    }
  }

  Report("Flash Setup Complete", "Saving Flash Directory", progress_.OverallPercent(100));
  progress_.stepsDone += 1;
  // The directory is saved only after all the file saves have succeeded, since each failure above
  // returns before reaching it.
  if (!flash_->SaveDirectory(reason)) {
    error = "Failed to save flash directory - " + reason;
    return false;
  }
  return true;
}

// On success the backup stays loaded as the flash object's current file, which is where
// LoadRewriteFiles takes it from. A file that loads but is refused below also replaces the
// previous current file.
bool clsQVDeviceCommon::LoadCalibrationBackup(const std::string& path, std::string& error) {
  int32_t type = 0, number = 0;
  if (!flash_->LoadFileFromDisk(path, error, type, number)) return false;
  // A readable file of another kind is refused here, so a file under the backup's name is not
  // enough to be written as calibration.
  if (type != kFileTypeSystem || number != kSystemFileCalibration) {
    error = "the file is not a unit parameter data file";
    return false;
  }
  int32_t id = 0, length = 0, itemType = 0, status = 0;
  std::string data, reason;
  // Fetching the first item only proves that the file is not empty; the values read are discarded.
  if (!flash_->GetFileItem(0, id, length, itemType, data, status, reason)) {
    error = "the file holds no calibration items";
    return false;
  }
  return true;
}

}  // namespace qv
