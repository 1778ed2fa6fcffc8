// The upgrade of one identified unit: boot application, flash rewrite, finalization, checks.
#include <chrono>
#include <filesystem>

#include "answer_parse.h"
#include "app_folders.h"
#include "com_generic.h"
#include "date_text.h"
#include "device_common.h"
#include "device_types.h"
#include "firm_version.h"
#include "prompts.h"
#include "timing.h"

namespace qv {

// Keeps the title and operation in progress_ and passes the report on. True means the user asked
// to cancel; with no controller set the result is false, so the work simply goes on.
bool clsQVDeviceCommon::Report(const std::string& title, const std::string& operation,
                               double percent) {
  progress_.title = title;
  progress_.operation = operation;
  return controller_ &&
         controller_->A_ReportUpgradeProgress(title, operation, static_cast<float>(percent));
}

// Dispatches a callback that arrives as a name. Only kStatusCallbackName is known; another name
// returns false and has no effect.
bool clsQVDeviceCommon::CallByName(const std::string& procName, double percent) {
  if (procName != kStatusCallbackName) return false;
  x_callback_FlashSaveStatus(percent);
  return true;
}

void clsQVDeviceCommon::AUpgradeUnit(UpgradeController* controller, const std::string& settings) {
  const bool useBackup = HasUseBackupOption(settings);
  controller_ = controller;
  // Text left from an earlier run must not pass for this run's read-back if the upgrade stops
  // early.
  info_.CalibrationReadBack.clear();
  RunUpgrade(useBackup);
  controller_ = nullptr;
}

// Runs the upgrade as a strict sequence in which a failed step ends the run. The package is
// checked completely before the first exchange with the unit, so a bad package leaves the flash as
// it was. Calibration is secured before the rewrite, and the result is verified only after
// finalization and any restart.
void clsQVDeviceCommon::RunUpgrade(bool useBackup) {
  Report("Verifying Setup Package", "", 0);
  if (!firmware_) {
    AddError("Could not verify firmware setup package - Firmware has not been assigned!");
    return;
  }
  std::string reason;
  if (!firmware_->prop_IsHealthy()) {
    AddError("Firmware setup package is corrupted - " + firmware_->prop_CorruptionMessage());
    return;
  }
  if (!firmware_->A_AreSetupFilesHealthy(reason)) {
    AddError("Firmware setup package is corrupted - " + reason);
    return;
  }
  const auto setupHandle = firmware_->prop_SetupDat();
  if (!setupHandle) {
    AddError("Unable to extract setup.dat from the firmware package - setup aborted!");
    return;
  }
  // Both conditions are needed: the version must be 1 and the version-1 view must exist, because
  // the later steps dereference it.
  const clsSetupDat1* setup = firmware_->prop_SetupDat1();
  if (setupHandle->propVersion() != 1 || !setup) {
    AddError("Setup.dat version " + std::to_string(setupHandle->propVersion()) +
             " is not supported by this application (check for a newer version) - setup "
             "aborted!");
    return;
  }
  // The step count must be set before the first OverallPercent call, which scales by it. A package
  // with 4 application files and 3 scripts counts 4 + 3 + 6 = 13 steps.
  progress_.CountSetupSteps(true, setup->prop_NumAppFiles(), setup->prop_NumScripts());
  info_.DeviceStatus = kStatusUpdating;

  // Models that upgrade inside the bootloader need no boot application, and for the same reason
  // skip the restart and the interception further down.
  if (!profile_.upgradesInBootloader) {
    const int32_t boot = LoadBootApplication(*setup, reason);
    // A cancel at this stage is not an error: the firmware stays assigned and the unit goes back
    // to ready.
    if (boot == kBootCancelled) {
      info_.DeviceStatus = kStatusReady;
      return;
    }
    if (boot == kBootFailed) {
      AddError("Unable to load primary application - " + reason);
      return;
    }
  }
  if (Report("Initializing Flash Access", "", progress_.OverallPercent(0))) return;
  if (!LinkFlash(reason)) {
    AddError("Unable to initialize flash access - " + reason);
    return;
  }
  // This must come before SaveSetupToFlash, since the rewrite could otherwise destroy the only
  // copy of the calibration. GuardCalibration records its own error, so a plain return is enough.
  if (!GuardCalibration(useBackup)) return;
  FlashFileContents calibration;
  if (!SaveSetupToFlash(*setup, calibration, reason)) {
    AddError("Flash setup failed - " + reason);
    return;
  }
  // A calibration that fails this check stops the run before the unit is finalized or restarted.
  if (!CalibrationReadsBack(calibration)) return;
  if (!RunFinalization(*setup, reason)) {
    AddError("Unable to finalize device - " + reason);
    return;
  }
  // From here on the results of Report are ignored: the flash is already rewritten, so a cancel
  // request no longer stops the run.
  if (profile_.reportsResetProgress) Report("Reseting Device", "", progress_.OverallPercent(0));
  if (!profile_.upgradesInBootloader) {
    SendUnwaited(">HN11=1");
    // The unit gets restartPauseMs to restart before the channel is reopened. It has to be reached
    // at 9600 baud first; only then can BoostBaud raise the rate.
    A_DelayYielding(clock(), profile_.restartPauseMs);
    if (!Reopen("BAUD=9600\r\n", reason)) {
      AddError("Couldn't reopen communication channel at 9600 baud to access bootloader");
      return;
    }
    if (!BoostBaud(reason)) {
      AddError("Error boosting baud rate after setup " + reason);
      return;
    }
  }
  Report("Verifying Setup", "", progress_.OverallPercent(0));
  if (!CheckAfterRewrite()) return;

  info_.DeviceStatus = kStatusUpdated;
  Report("Setup Complete", "", 100);
  if (!profile_.upgradesInBootloader && !InterceptBootloader(reason)) {
    AddError("Failed to intercept bootloader ");
    return;
  }
  // The unit is left in its bootloader with no firmware assigned, so a later AVerifyFirmware
  // reports that none is selected. The setup pointer came from firmware_ and must not be used
  // after the reset.
  info_.ExecMode = kExecBootloader;
  firmware_.reset();
  selectedForUpdate_ = false;
}

// Links to the flash and reads its directory again, so that the comparison sees what the unit
// holds now and not the inventory from before the rewrite. The first failure ends the check with
// its own error.
bool clsQVDeviceCommon::CheckAfterRewrite() {
  std::string reason;
  if (!LinkFlash(reason)) {
    AddError("Unable to initialize flash access - " + reason);
    return false;
  }
  if (!ReadFlashDirectory(reason)) {
    AddError("Unable to read flash file directory contents after setup operation - " + reason);
    return false;
  }
  // The release must be worked out from the new directory before VerifyFlashContents, which
  // compares it with the package first.
  DetermineFlashVersion();
  if (!profile_.upgradesInBootloader && !ReadProductInfo(reason)) {
    AddError("Unable to read product information after setup operation - " + reason);
    return false;
  }
  if (!VerifyFlashContents(reason)) {
    AddError("Failed to verify flash memory contents after setup operation - " + reason);
    return false;
  }
  return true;
}

// Makes sure a calibration is available before the flash is rewritten; false means the upgrade
// must stop, with the error already recorded. The order of preference is the backup the user
// demanded, one already saved, a new one taken now, and last an older file the user accepts.
bool clsQVDeviceCommon::GuardCalibration(bool useBackup) {
  const std::string path = CalibrationBackupPath();
  std::error_code ec;
  // Only a well-formed unit ID names a backup: any other would steer the path elsewhere.
  const bool exists = IsValidUnitID(info_.UnitID) && std::filesystem::is_regular_file(path, ec);
  if (useBackup) {
    // The user chose the disk's backup over what the unit holds now.
    info_.CalibrationHash.reset();
    if (!exists) {
      AddError("Unable to locate UPD backup with 'UseBackupUDP' option specified - setup aborted");
      return false;
    }
    return true;
  }
  // A backup already taken is enough, so the unit is not read a second time.
  if (info_.CalibrationSaved) return true;
  std::string reason;
  if (BackupCalibration(reason)) return true;
  // A backup that vanished since it was seen counts as none (and has no time to show).
  const auto written =
      exists ? std::filesystem::last_write_time(path, ec) : std::filesystem::file_time_type::min();
  // When there was no file, written holds only a placeholder time; this test returns before it
  // could be shown.
  if (!exists || ec) {
    AddError(
        "Unable to backup calibration information on second attempt, and no previous backup "
        "detected - " +
        reason + " - setup aborted");
    return false;
  }
  const auto when = std::chrono::file_clock::to_sys(written);
  const std::string question =
      std::string(
          "This setup application was unable to backup the calibration information from "
          "the device however ") +
      " a previous backup of this calibration information has been detected saved on " +
      BackupDateText(when) + "." + "\r\n\r\n" +
      "Do you want to continue the setup using this calibration information? WARNING: If this "
      "calibration is outdated " +
      "the precision of the device may be compromised!";
  // Anything other than Yes counts as a refusal, so a dismissed question cannot let an old
  // calibration through.
  if (prompts_.MsgBox(question, MsgButtons::YesNo, MsgIcon::Question,
                      "Use older calibration backup?") != MsgAnswer::Yes) {
    AddError(
        "Unable to backup calibration information on second attempt and the user rejected an "
        "older backup - setup aborted");
    return false;
  }
  AddWarning(
      "Unable to backup calibration but an older backup is being substituted, continuing "
      "setup!");
  return true;
}

}  // namespace qv
