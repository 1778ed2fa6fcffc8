// The procedure the three model classes share; each model supplies its profile and overrides
// only where its behaviour differs.
#pragma once

#include <memory>
#include <string>

#include "model_profile.h"
#include "progress.h"
#include "qv_device.h"
#include "qvxxxx_flash.h"
#include "unit_info.h"

namespace qv {

class Clock;
class clsSetupDat1;

// A digest of a calibration file's live items, to tell later whether it is still the same.
size_t CalibrationHash(const std::vector<FlashItem>& items);

class clsQVDeviceCommon : public clsQVDevice, public FlashStatusTarget {
 public:
  clsQVDeviceCommon(const ModelProfile& profile, Prompts& prompts);
  ~clsQVDeviceCommon() override;

  int32_t propDeviceStatus(std::string& message) override;
  int32_t propDeviceType() override { return profile_.deviceType; }
  std::string propDeviceDescription() override { return profile_.description; }
  std::string propSerialNumber() override;
  std::string propUnitID() override { return info_.UnitID; }
  std::string propCurrentVersions() override { return CurrentVersionsText(info_); }
  int32_t propCurrentImageNumber(std::string& releaseType, std::string& versionDisplay) override;
  std::string propDeviceIDCode() override { return info_.IDCode; }
  bool propSelectedForUpdate() override { return selectedForUpdate_; }
  void propSelectedForUpdate(bool selected) override;
  void AGetGeneralUnitInfo(std::vector<std::string>& labels,
                           std::vector<std::string>& values) override;
  void AGetWarningsAndErrors(std::vector<std::string>& warnings,
                             std::vector<std::string>& errors) override;
  void AInitializeCom(std::shared_ptr<cls_QVComGeneric> com) override;
  void ASetFirmwareForUpgrade(std::shared_ptr<clsFirmVersion> firmware, bool isUpToDate) override;
  std::shared_ptr<clsFirmVersion> AGetSelectedFirmware() override { return firmware_; }
  void AUpgradeUnit(UpgradeController* controller, const std::string& settings) override;
  bool AVerifyFirmware(std::string& errorMessage) override;

  // Called by the flash object, by this name, with the percentage of the file being saved.
  static constexpr const char* kStatusCallbackName = "x_callback_FlashSaveStatus";
  void x_callback_FlashSaveStatus(double percent);
  bool CallByName(const std::string& procName, double percent) override;

  // The record as last read, for the command line and the tests.
  const UnitInfo& unitInfo() const { return info_; }
  const ModelProfile& profile() const { return profile_; }

 protected:
  void ResetUnitInfo();
  void AddWarning(const std::string& text);
  void AddError(const std::string& text);

  bool BoostBaud(std::string& error);
  bool InterceptBootloader(std::string& error);
  bool ReadProductInfo(std::string& error);
  bool ChangeApplication(int32_t applicationNumber, std::string& error);

  virtual bool LinkFlash(std::string& error);
  bool LinkFlashVersion2(std::string& error);
  bool ReadFlashDirectory(std::string& error);
  bool DetermineFlashVersion();
  bool BackupCalibration(std::string& error);
  bool VerifyFlashContents(std::string& error);
  // The firmware check of the record; `afterUpgrade` always checks the files.
  bool CheckAgainstFirmware(bool afterUpgrade, std::string& error);
  // The file type and number a script file on disk carries.
  bool ScriptIdentity(const std::string& path, int32_t& type, int32_t& number, std::string& error);
  static std::unique_ptr<cls_QVxxxxFlash> NewFlashObject();

  // Reads the bootloader revision and unit ID; false (with the error added) when identification
  // must stop.
  // Asks for the application's banner, up to kProbeTries times.
  bool ProbeApplication();
  // Asks for the bootloader's model number, up to kProbeTries times; the error when it never comes.
  bool ProbeBootloader();
  bool ReadBootloaderCodes(bool checkRevisionForm);
  // Links the flash, reads its directory, backs up the calibration and finds the stored version;
  // false (with a warning added) when the flash could not be reached.
  bool InventoryFlash();

  // The upgrade's steps.
  enum BootResult : int32_t { kBootFailed = 0, kBootDone = 1, kBootCancelled = 2 };
  void RunUpgrade(bool useBackup);
  int32_t LoadBootApplication(const clsSetupDat1& setup, std::string& error);
  bool GuardCalibration(bool useBackup);
  bool LoadCalibrationBackup(const std::string& path, std::string& error);
  // A file the rewrite writes, read before anything is erased.
  struct RewriteFile {
    int32_t index = 0;      // in the setup data's list, from 1
    std::string operation;  // shown while it is saved
    std::string name;       // named in its failures
    FlashFileContents contents;
  };
  bool LoadRewriteFiles(const clsSetupDat1& setup, std::vector<RewriteFile>& apps,
                        RewriteFile& calibration, std::vector<RewriteFile>& scripts,
                        std::string& error);
  // `written` receives the calibration items as they were written.
  bool SaveSetupToFlash(const clsSetupDat1& setup, FlashFileContents& written, std::string& error);
  // Reads the calibration back from the unit; false (with the error added) when it differs from
  // what was written.
  bool CalibrationReadsBack(const FlashFileContents& written);
  bool RunFinalization(const clsSetupDat1& setup, std::string& error);
  bool RunProgram(const std::vector<std::string>& fields, std::string& error);
  bool CheckAfterRewrite();
  // Shows progress through the controller; true when the user asked to cancel.
  bool Report(const std::string& title, const std::string& operation, double percent);

  // Sends one command and waits for its answer.
  bool Send(const std::string& command, std::string& answer, std::string& error,
            const std::string& expected = "");
  void SendUnwaited(const std::string& command);
  bool Reopen(const std::string& settings, std::string& error);
  Clock& clock();
  bool OnSerialPort() const;
  // A file of the selected version's folder, whatever its letter case on disk, found as the
  // health check finds it.
  std::string PackageFilePath(const std::string& name) const;
  std::string CalibrationBackupPath() const;

  const ModelProfile& profile_;
  Prompts& prompts_;
  UnitInfo info_;
  std::unique_ptr<cls_QVxxxxFlash> flash_;
  std::shared_ptr<cls_QVComGeneric> com_;
  std::shared_ptr<clsFirmVersion> firmware_;
  bool selectedForUpdate_ = false;
  UpgradeController* controller_ = nullptr;
  UpgradeProgress progress_;

 private:
  void ReturnUnitToNormalOperation();
};

}  // namespace qv
