// The rewrite of the unit's flash file system with a firmware package and its calibration.
#include <chrono>

#include "date_text.h"
#include "device_common.h"
#include "firm_version.h"
#include "qvxxxx_flash.h"
#include "text.h"

namespace qv {

namespace {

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
  cls_QVxxxxFlash* flash_;
};

}  // namespace

bool clsQVDeviceCommon::SaveSetupToFlash(const clsSetupDat1& setup, std::string& error) {
  const int32_t appFiles = setup.prop_NumAppFiles();
  if (appFiles == 0) {
    error = "The setup package does not contain any application files! Setup aborted";
    return false;
  }
  StatusTargetLink link(flash_.get(), this);
  const std::string folder = firmware_->prop_Path();
  const std::string calibration = CalibrationBackupPath();
  std::string reason;
  int32_t type = 0, number = 0;

  // The flash is about to be emptied: the backup must be a loadable calibration first.
  if (!LoadCalibrationBackup(calibration, reason)) {
    error = "Failed to load calibration information " + calibration + " from disk - " + reason;
    return false;
  }
  if (!flash_->InitDirectory(reason)) {
    error = "Error initializing flash directory - " + reason;
    return false;
  }

  for (int32_t i = 1; i <= appFiles; ++i) {
    std::string title, name;
    setup.AGetAppFileInfo(i, number, title, name);
    Report(
        "Saving Application Files  (" + std::to_string(i) + " of " + std::to_string(appFiles) + ")",
        title, progress_.OverallPercent(0));
    if (!flash_->LoadAppFileFromDisk(number, title, name, JoinPath(folder, name), reason)) {
      error = "Failed to load application file " + name + " from disk - " + reason;
      return false;
    }
    type = kOwnType;
    number = kOwnNumber;
    if (!flash_->SaveFileToFlash(type, number, reason, true)) {
      error = "Failed to save file " + name + " to flash - " + reason;
      return false;
    }
    progress_.stepsDone += 1;
  }

  Report("Saving Calibration Information", info_.UnitID + ".apf", progress_.OverallPercent(0));
  if (!flash_->LoadFileFromDisk(calibration, reason, type, number)) {
    error = "Failed to load calibration information " + calibration + " from disk - " + reason;
    return false;
  }
  type = kOwnType;
  number = kOwnNumber;
  if (!flash_->SaveFileToFlash(type, number, reason, true)) {
    error = "Failed to save calibration information to flash - " + reason;
    return false;
  }
  progress_.stepsDone += 1;

  const int32_t scripts = setup.prop_NumScripts();
  for (int32_t i = 1; i <= scripts; ++i) {
    const std::string name = setup.prop_ScriptFileName(i);
    if (name.empty()) continue;
    Report("Saving Script Program (" + std::to_string(i) + " of " + std::to_string(scripts) + ")",
           name, progress_.OverallPercent(0));
    if (!flash_->LoadFileFromDisk(JoinPath(folder, name), reason, type, number)) {
      error = "Failed to load script " + name + " from disk - " + reason;
      return false;
    }
    type = kOwnType;
    number = kOwnNumber;
    if (!flash_->SaveFileToFlash(type, number, reason, true)) {
      error = "Failed to save script " + name + "  to flash - " + reason;
      return false;
    }
    progress_.stepsDone += 1;
  }

  Report("Saving Version Information To Flash", "", progress_.OverallPercent(100));
  flash_->NewFile();
  flash_->AddFileItem(0, kItemTypeText, "Flash Version Information");
  flash_->AddFileItem(2, kItemTypeText, FlashDateText(std::chrono::system_clock::now()));
  flash_->AddFileItem(3, kItemTypeInteger, std::to_string(firmware_->prop_ImageNumber()));
  flash_->AddFileItem(4, kItemTypeText, firmware_->prop_VersionDisplayName());
  flash_->AddFileItem(5, kItemTypeText, firmware_->prop_ReleaseType());
  type = kFileTypeSystem;
  number = kSystemFileVersionInfo;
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
    type = kFileTypeSystem;
    number = kSystemFileBootloaderInfo;
    if (!flash_->SaveFileToFlash(type, number, reason, false)) {
      error = "Unable to store bootloader configuration information to the flash";
      return false;
    }
  }

  Report("Flash Setup Complete", "Saving Flash Directory", progress_.OverallPercent(100));
  progress_.stepsDone += 1;
  if (!flash_->SaveDirectory(reason)) {
    error = "Failed to save flash directory - " + reason;
    return false;
  }
  return true;
}

bool clsQVDeviceCommon::LoadCalibrationBackup(const std::string& path, std::string& error) {
  int32_t type = 0, number = 0;
  if (!flash_->LoadFileFromDisk(path, error, type, number)) return false;
  if (type != kFileTypeSystem || number != kSystemFileCalibration) {
    error = "the file is not a unit parameter data file";
    return false;
  }
  int32_t id = 0, length = 0, itemType = 0, status = 0;
  std::string data, reason;
  if (!flash_->GetFileItem(0, id, length, itemType, data, status, reason)) {
    error = "the file holds no calibration items";
    return false;
  }
  return true;
}

}  // namespace qv
