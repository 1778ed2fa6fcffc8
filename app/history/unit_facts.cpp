/*
 * Turns a device object into plain records: one function gathers its identity, release and
 * calibration data, the other its status and the messages collected for it.
 */
#include "app_folders.h"
#include "device_common.h"
#include "device_types.h"
#include "history_recorder.h"
#include "text.h"

namespace qv {

UnitFacts FactsOf(clsQVDevice& device, const std::string& port) {
  UnitFacts facts;
  facts.model = DeviceTypeName(device.propDeviceType());
  facts.serialNumber = device.propSerialNumber();
  facts.unitId = device.propUnitID();
  facts.idCode = device.propDeviceIDCode();
  facts.port = port;
  std::string releaseType, display;
  const int32_t image = device.propCurrentImageNumber(releaseType, display);
  // A negative image number leaves release empty; image 3 of type "Beta" becomes "3 Beta", without
  // a type just "3".
  if (image >= 0)
    facts.release = std::to_string(image) + (releaseType.empty() ? "" : " " + releaseType);
  facts.versionText = device.propCurrentVersions();
  // Without a unit ID the name would be a bare ".apf", so no path is set.
  if (!facts.unitId.empty()) {
    facts.calibrationBackup = JoinPath(GetAppFolder(AppFolderBackup), facts.unitId + ".apf");
  }
  // The cast gives null for a device of another class, and the field keeps its default.
  if (const auto* common = dynamic_cast<const clsQVDeviceCommon*>(&device)) {
    facts.calibrationReadBack = common->unitInfo().CalibrationReadBack;
  }
  return facts;
}

AttemptOutcome OutcomeOf(clsQVDevice& device, const std::vector<std::string>& warnings,
                         const std::vector<std::string>& errors) {
  AttemptOutcome outcome;
  outcome.status = device.propDeviceStatus(outcome.statusMessage);
  for (const auto& w : warnings) outcome.problems.push_back("Warning: " + w);
  for (const auto& e : errors) outcome.problems.push_back("Error: " + e);
  return outcome;
}

}  // namespace qv
