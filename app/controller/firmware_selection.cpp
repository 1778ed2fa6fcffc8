// Which version each device would be given: the newest suitable one automatically, or the one
// the user picks in the version selector.
#include "controller.h"
#include "firm_version.h"
#include "unit_info.h"
#include "version_db.h"

namespace qv {

namespace {

// The newest version; with experimental versions allowed, production firmware first among
// versions of one image number, then the release type smallest in exact character order.
FirmVersionPtr Candidate(const std::vector<FirmVersionPtr>& versions, bool allowExperimental) {
  // Stays null when there is nothing to choose from, for instance when only production firmware is
  // allowed and each version has a release type.
  FirmVersionPtr best;
  for (const auto& v : versions) {
    if (!allowExperimental) {
      if (!v->prop_ReleaseType().empty()) continue;
      if (!best || v->prop_ImageNumber() > best->prop_ImageNumber()) best = v;
      continue;
    }
    // With image 7 as "Beta", "Alpha" and production in that order, "Alpha" replaces "Beta" and
    // production replaces "Alpha". A later "RC" changes nothing, as no text sorts before the empty
    // release type.
    if (!best || v->prop_ImageNumber() > best->prop_ImageNumber()) {
      best = v;
    } else if (v->prop_ImageNumber() == best->prop_ImageNumber() &&
               (v->prop_ReleaseType().empty() ||
                v->prop_ReleaseType() < best->prop_ReleaseType())) {
      best = v;
    }
  }
  return best;
}

}  // namespace

// The entry point for callers outside a running operation. The engine's own steps call
// SelectLatestFirmware directly, because a search holds the busy state while it selects.
bool clsQVUpdate::A_SelectLatestFirmwareForDevice(int32_t Index, Selection* out, bool ForceToLatest,
                                                  bool AllowExperimental) {
  if (Busy()) {
    if (out) out->ErrorMsg = kBusyMessage;
    return false;
  }
  return SelectLatestFirmware(Index, out, ForceToLatest, AllowExperimental);
}

bool clsQVUpdate::SelectLatestFirmware(int32_t Index, Selection* out, bool ForceToLatest,
                                       bool AllowExperimental) {
  Selection local;
  // Callers that do not want the details pass null; the results then go into a local that is
  // thrown away.
  Selection& result = out ? *out : local;
  result.IsUnitVersion = false;
  const DevicePtr device = DeviceAt(Index);
  if (!device) {
    result.ErrorMsg = "Index out of range";
    return false;
  }
  const auto versions = mVersionDB->A_GetCompatibleVersionsBySearch(
      device->propDeviceType(), device->propDeviceIDCode(), true, false);
  if (versions.empty()) {
    result.ErrorMsg = "No compatible firmware versions available";
    return false;
  }
  const FirmVersionPtr candidate = Candidate(versions, AllowExperimental);
  std::string releaseType, display;
  const int32_t current = device->propCurrentImageNumber(releaseType, display);
  // A unit on image 12 with candidate 12 gets nothing unless ForceToLatest is set; then 12 is
  // selected again and IsUnitVersion becomes true.
  if (candidate && (ForceToLatest || current < candidate->prop_ImageNumber())) {
    device->ASetFirmwareForUpgrade(candidate, false);
    device->propSelectedForUpdate(true);
    // Read back because the device may not accept the selection.
    if (!device->propSelectedForUpdate()) {
      // The device refused it (errors, not supported): its status says why.
      device->propDeviceStatus(result.ErrorMsg);
      return false;
    }
    result.SelectedReleaseNum = candidate->prop_ImageNumber();
    result.SelectedReleaseType = candidate->prop_ReleaseType();
    result.SelectedVersionStr = candidate->prop_VersionDisplayName();
    result.IsUnitVersion = current == result.SelectedReleaseNum;
    return true;
  }
  // Nothing newer: an earlier choice is withdrawn, so that the unit does not stay selected with
  // it.
  device->ASetFirmwareForUpgrade(nullptr, true);
  device->propSelectedForUpdate(false);
  result.ErrorMsg = "No compatible firmware versions available";
  return false;
}

void clsQVUpdate::SelectFirmwareForAllDevices() {
  // Positions count from 1. Experimental versions take part only when VersionSelect is 1, and a
  // unit that is already up to date is not forced.
  for (int32_t i = 1; i <= prop_NumDevices(); ++i) {
    SelectLatestFirmware(i, nullptr, false, state_.VersionSelect == 1);
  }
}

void clsQVUpdate::BntSelectFirmwareClick(const DevicePtr& unit) {
  if (!unit || Busy()) return;
  std::string message;
  // Only the error status blocks the choice here; the reason is shown instead of the selector.
  if (unit->propDeviceStatus(message) == kStatusErrors) {
    prompts_.MsgBox("This device has encountered an error which prevents firmware selection",
                    MsgButtons::OK, MsgIcon::Error, "Cannot select firmware");
    return;
  }
  const auto versions = mVersionDB->A_GetCompatibleVersionsBySearch(
      unit->propDeviceType(), unit->propDeviceIDCode(), true, true);
  // Without views, or when they give no selector, no choice is offered and the display is just
  // refreshed.
  if (env_.views) {
    if (auto selector = env_.views->CreateVersionSelect()) {
      selector->A_LoadUnitAndFirmwareDetails(unit, versions);
      selector->ShowModal();
    }
  }
  // The modal selector has closed by now, so the rows pick up whatever was chosen in it.
  UpdateUnitDisplay();
}

}  // namespace qv
