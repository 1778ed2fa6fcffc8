/*
 * Holds the state shared by the model classes and the small operations their procedures are built
 * from. The unit's record, the offered firmware, the flash object and the channel live here, and
 * ResetUnitInfo clears all of them but the channel. Commands pass through Send or SendUnwaited to
 * the channel, while failures go through AddError, which also sets the status that decides whether
 * firmware can be offered and selected. On destruction the unit is sent back to normal operation
 * according to its last known mode.
 */
#include "device_common.h"

#include "app_folders.h"
#include "com_generic.h"
#include "firm_version.h"
#include "folder_files.h"
#include "text.h"
#include "timing.h"

namespace qv {

namespace {

constexpr int32_t kEndPauseApplicationMs = 100;
constexpr int32_t kEndPauseBootloaderMs = 200;
constexpr int32_t kMediumSerial = 1;

}  // namespace

clsQVDeviceCommon::clsQVDeviceCommon(const ModelProfile& profile, Prompts& prompts)
    : profile_(profile), prompts_(prompts) {
  ResetUnitInfo();
}

clsQVDeviceCommon::~clsQVDeviceCommon() {
  // This must come before ResetUnitInfo, which clears the ExecMode that decides what the unit is
  // told. The channel is closed and released last, since the earlier steps may still use it.
  if (com_) ReturnUnitToNormalOperation();
  ResetUnitInfo();
  if (com_ && profile_.closesChannelAtEnd) com_->A_ComClose();
  com_.reset();
}

void clsQVDeviceCommon::ReturnUnitToNormalOperation() {
  // A unit whose port has gone cannot be told anything: its teardown ends here.
  if (!com_->prop_IsOpen()) return;
  std::string answer, error;
  if (info_.ExecMode == kExecApplication) {
    SendUnwaited(">HN11=1");
    if (com_->prop_IsOpen()) A_Delay(clock(), kEndPauseApplicationMs);
  } else if (info_.ExecMode == kExecBootloader) {
    // A refused command does not end the sequence while the port is open: CRPG is still sent after
    // a failed CLF0. Only a port that has closed stops it early.
    if (!Send("CLF0", answer, error, "OK") && !com_->prop_IsOpen()) return;
    if (!Send("CRPG", answer, error, "GO") && !com_->prop_IsOpen()) return;
    A_Delay(clock(), kEndPauseBootloaderMs);
  }
}

void clsQVDeviceCommon::ResetUnitInfo() {
  // The flash object is unlinked before it is destroyed, and the reset also forgets the offered
  // firmware and its selection.
  if (flash_) flash_->Unlink();
  flash_.reset();
  info_ = UnitInfo{};
  firmware_.reset();
  selectedForUpdate_ = false;
}

void clsQVDeviceCommon::AddWarning(const std::string& text) {
  info_.Warnings.push_back(text);
}

// One error is enough to put the unit in the error status, and ASetFirmwareForUpgrade does not
// lift it; ResetUnitInfo does, by replacing the whole record.
void clsQVDeviceCommon::AddError(const std::string& text) {
  info_.Errors.push_back(text);
  info_.DeviceStatus = kStatusErrors;
}

int32_t clsQVDeviceCommon::propDeviceStatus(std::string& message) {
  message = StatusMessage(
      info_.DeviceStatus, profile_,
      firmware_ ? FirmwareDescription(firmware_->prop_ImageNumber(), firmware_->prop_ReleaseType(),
                                      firmware_->prop_VersionDisplayName())
                : "");
  return info_.DeviceStatus;
}

std::string clsQVDeviceCommon::propSerialNumber() {
  return info_.SerialNumber.empty() ? "Unknown" : info_.SerialNumber;
}

int32_t clsQVDeviceCommon::propCurrentImageNumber(std::string& releaseType,
                                                  std::string& versionDisplay) {
  releaseType = info_.ReleaseType;
  versionDisplay = info_.VersionDisplay;
  return info_.ImageNumber;
}

// Selecting takes effect only for a ready unit with a firmware version; otherwise the request is
// ignored without a message and the flag keeps its value. Clearing always works.
void clsQVDeviceCommon::propSelectedForUpdate(bool selected) {
  if (!selected) {
    selectedForUpdate_ = false;
  } else if (info_.DeviceStatus == kStatusReady && firmware_) {
    selectedForUpdate_ = true;
  }
}

void clsQVDeviceCommon::AGetGeneralUnitInfo(std::vector<std::string>& labels,
                                            std::vector<std::string>& values) {
  GeneralUnitInfo(info_, labels, values);
}

void clsQVDeviceCommon::AGetWarningsAndErrors(std::vector<std::string>& warnings,
                                              std::vector<std::string>& errors) {
  warnings = info_.Warnings;
  errors = info_.Errors;
}

// Stores the offered version and derives the status from it. A unit with errors or an unsupported
// one keeps its status, and whether it even stores the version depends on the profile.
void clsQVDeviceCommon::ASetFirmwareForUpgrade(std::shared_ptr<clsFirmVersion> firmware,
                                               bool isUpToDate) {
  const bool locked =
      info_.DeviceStatus == kStatusErrors || info_.DeviceStatus == kStatusNotSupported;
  // Dropping a version always works, so a released version is never left selected.
  if (locked && firmware && !profile_.storesFirmwareWithErrors) return;
  // Taken before the move below, which leaves the parameter null.
  const bool hasFirmware = firmware != nullptr;
  firmware_ = std::move(firmware);
  if (locked) return;
  // Being up to date wins over having firmware, so an up-to-date unit is not ready even with a
  // version stored.
  info_.DeviceStatus = isUpToDate    ? kStatusUpToDate
                       : hasFirmware ? kStatusReady
                                     : kStatusNoFirmware;
}

void clsQVDeviceCommon::x_callback_FlashSaveStatus(double percent) {
  // Progress is dropped when no controller is set.
  if (!controller_) return;
  controller_->A_ReportUpgradeProgress(progress_.title, progress_.operation,
                                       static_cast<float>(progress_.OverallPercent(percent)));
}

bool clsQVDeviceCommon::Send(const std::string& command, std::string& answer, std::string& error,
                             const std::string& expected) {
  // Clearing first keeps a reason from an earlier command out of this one's message.
  error.clear();
  return com_->A_ComSendText(command, answer, true, error, expected);
}

// For commands whose reply is not awaited, such as restarts and speed changes. The send's result
// is dropped too, so callers learn of a failure only from a later step.
void clsQVDeviceCommon::SendUnwaited(const std::string& command) {
  std::string answer, error;
  com_->A_ComSendText(command, answer, false, error);
}

bool clsQVDeviceCommon::Reopen(const std::string& settings, std::string& error) {
  return com_->A_ComOpen(settings, error);
}

// The time source belongs to the channel, so com_ must be set before any delay or timer is used.
Clock& clsQVDeviceCommon::clock() {
  return com_->clock();
}

bool clsQVDeviceCommon::OnSerialPort() const {
  return com_->prop_ComMedium() == kMediumSerial;
}

std::string clsQVDeviceCommon::PackageFilePath(const std::string& name) const {
  // A name that would lead out of the folder is missing, as the health check counts it.
  if (IsPathLikeName(name)) return {};
  // This reads the offered version's folder, so firmware_ must not be null when a plain file name
  // is looked up.
  return FindFileInFolder(firmware_->prop_Path(), name).path;
}

std::string clsQVDeviceCommon::CalibrationBackupPath() const {
  // The unit ID names the file, so it must have been read before this path means anything.
  return JoinPath(GetAppFolder(AppFolderBackup), info_.UnitID + ".apf");
}

}  // namespace qv
