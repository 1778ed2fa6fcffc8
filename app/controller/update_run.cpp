// The update run: every selected device upgraded, in list order or all at once, its problems
// logged.
#include "controller.h"
#include "device_types.h"
#include "firm_version.h"
#include "text.h"
#include "unit_info.h"

namespace qv {

namespace {

// The option must fill a whole line, apart from surrounding spaces and letter case; a line with
// further text after the option does not match.
bool HasOptionLine(const std::string& settings, const std::string& option) {
  for (const auto& line : Split(settings, kCrLf)) {
    if (EqualsNoCase(TrimSpaces(line), option)) return true;
  }
  return false;
}

}  // namespace

// Returns the number of devices that ended as updated. It is 0 as well when the engine is busy,
// nothing is selected or the user declines the warning; on those early returns Canceled is left
// untouched.
int32_t clsQVUpdate::A_UpdateDevices(const std::string& Settings, bool* Canceled) {
  const BusyWith busy(*this, EngineActivity::Updating);
  if (!busy) return 0;
  mCancelClicked = false;
  int32_t selected = 0, interim = 0;
  std::string interimList;
  for (const auto& device : mDevices) {
    if (!device->propSelectedForUpdate()) continue;
    ++selected;
    const auto version = device->AGetSelectedFirmware();
    // A non-empty release type marks interim firmware. Serial numbers are joined with commas for
    // the question, for example "101,102".
    if (version && !version->prop_ReleaseType().empty()) {
      ++interim;
      interimList += (interimList.empty() ? "" : ",") + device->propSerialNumber();
    }
  }
  if (selected == 0) return 0;
  // A client without a person at the screen confirms interim firmware with an option line.
  const bool confirmed = HasOptionLine(Settings, "ConfirmExperimental");
  // Asked once for the whole run and before any device is touched, so a refusal leaves the
  // selection as it was.
  if (state_.WarnBeforeExperimental && interim > 0 && !confirmed) {
    const std::string question = "You are about to update " + std::to_string(interim) +
                                 " device(s) (" + interimList + ") with " +
                                 "interim/experimental software! Are you sure you want to "
                                 "continue?";
    if (prompts_.MsgBox(question, MsgButtons::YesNo, MsgIcon::Warning,
                        "Experimental/Iterim Software Warning") != MsgAnswer::Yes) {
      return 0;
    }
  }

  SelectUnit(nullptr);
  ShowMode(DisplayUpdating);
  if (mDBManager) mDBManager->Hide();
  if (mOptionsForm) mOptionsForm->Hide();

  // A copy: the list stays as it is for the run even if a window event reaches it meanwhile.
  const DeviceList devices = mDevices;
  // Without a workers object the run is sequential, whatever the setting or option line says.
  const bool parallel =
      env_.workers && (state_.UpdateInParallel || HasOptionLine(Settings, "UpdateInParallel"));
  const int32_t updated =
      parallel ? UpgradeInParallel(devices, Settings) : UpgradeInSequence(devices, Settings);

  SelectUnit(nullptr);
  ShowMode(DisplayDeviceList);
  if (Canceled) *Canceled = mCancelClicked;
  return updated;
}

// Upgrades one device at a time on the calling thread, with this controller itself as the progress
// receiver. HistoryAttemptStarted comes before the upgrade, and FinishUpgrade closes the attempt
// after it.
int32_t clsQVUpdate::UpgradeInSequence(const DeviceList& devices, const std::string& settings) {
  int32_t updated = 0;
  for (const auto& device : devices) {
    if (!device->propSelectedForUpdate()) continue;
    SelectUnit(device);
    HistoryAttemptStarted(device);
    device->AUpgradeUnit(this, settings);
    FinishUpgrade(device);
    currentUnit_ = nullptr;
    Emit(events::CurrentUnitChanged{nullptr});
    UpdateUnitDisplay();
    // Checked only after FinishUpgrade, so the device in hand is still logged and recorded. The
    // devices behind it keep their selection.
    if (mCancelClicked) break;
    std::string message;
    if (device->propDeviceStatus(message) == kStatusUpdated) ++updated;
  }
  return updated;
}

// Closes one attempt for both kinds of run. A channelError, which the parallel run passes when a
// port could not be reopened, joins the device's own errors and so reaches both the log and the
// history.
void clsQVUpdate::FinishUpgrade(const DevicePtr& device, const std::string& channelError) {
  std::vector<std::string> warnings, errors;
  device->AGetWarningsAndErrors(warnings, errors);
  if (!channelError.empty()) errors.push_back(channelError);
  if (!warnings.empty() || !errors.empty()) {
    std::vector<std::string> lines;
    for (const auto& w : warnings) lines.push_back("Warning: " + w);
    for (const auto& e : errors) lines.push_back("Error: " + e);
    LogError("Warnings/Errors encountered while upgrading " +
                 DeviceTypeName(device->propDeviceType()) + " (Serial # " +
                 device->propSerialNumber() + ")",
             lines);
  }
  // Called for attempts without problems too, with both lists empty; only the log entry above
  // depends on there being something to report.
  HistoryAttemptFinished(device, warnings, errors);
  // Deselected whatever the outcome, so a later run takes the device only if it is selected again.
  device->propSelectedForUpdate(false);
}

// The empty progress event goes first, so the previous device's status is cleared before the new
// one becomes current. A null device means that none is current.
void clsQVUpdate::SelectUnit(const DevicePtr& device) {
  Emit(events::UnitProgress{nullptr, "", "", 0, false});
  currentUnit_ = device;
  Emit(events::CurrentUnitChanged{device});
}

// Returns false with ErrorMsg filled here if the engine is busy or the index yields no device;
// otherwise the result comes from the device's own check.
bool clsQVUpdate::A_VerfyDeviceFirmware(int32_t DeviceIdx, std::string& ErrorMsg,
                                        bool /*FullBinaryCompare: accepted, not used*/) {
  const BusyWith busy(*this, EngineActivity::Verifying);
  if (!busy) {
    ErrorMsg = kBusyMessage;
    return false;
  }
  const DevicePtr device = DeviceAt(DeviceIdx);
  if (!device) {
    ErrorMsg = "index out of range";
    return false;
  }
  return device->AVerifyFirmware(ErrorMsg);
}

}  // namespace qv
