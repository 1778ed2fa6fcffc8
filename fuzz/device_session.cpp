/*
 * Takes an open channel through one whole conversation with a unit: identify it, upgrade it with
 * the demo firmware, verify it and collect its warnings. What the calls return is dropped, apart
 * from the status that decides whether the upgrade is tried at all.
 */
#include "device_session.h"

#include <map>

#include "com_generic.h"
#include "device_models.h"
#include "device_types.h"
#include "firm_version.h"
#include "prompts.h"

namespace qv::fuzz {

namespace {

class NeverCancel final : public UpgradeController {
 public:
  bool A_ReportUpgradeProgress(const std::string&, const std::string&, float) override {
    return false;
  }
};

// Loaded once per model: the files never change.
std::shared_ptr<clsFirmVersion> DemoFirmware(int32_t deviceType) {
  static std::map<int32_t, std::shared_ptr<clsFirmVersion>> loaded;
  // Indexing the map inserts a null pointer for a model not seen before, which the test below
  // takes as the sign to load.
  auto& version = loaded[deviceType];
  if (!version) {
    version = std::make_shared<clsFirmVersion>();
    version->A_LoadVersionFromPath(
        std::string(QV_DEMO_FIRMWARE) + "/" + DeviceTypeName(deviceType) + "/0001/103", "");
  }
  return version;
}

}  // namespace

void RunDeviceSession(int32_t deviceType, std::shared_ptr<cls_QVComGeneric> com) {
  ScriptedPrompts prompts;
  auto device = CreateDevice(deviceType, prompts);
  device->AInitializeCom(std::move(com));
  std::string message, releaseType, versionDisplay;
  std::vector<std::string> labels, values, warnings, errors;
  device->propCurrentImageNumber(releaseType, versionDisplay);
  device->AGetGeneralUnitInfo(labels, values);
  // Asked after the identification calls, so an error found there ends the session before the
  // upgrade.
  if (device->propDeviceStatus(message) == kStatusErrors) return;

  device->ASetFirmwareForUpgrade(DemoFirmware(deviceType), false);
  NeverCancel controller;
  device->AUpgradeUnit(&controller, "");
  device->AVerifyFirmware(message);
  device->AGetWarningsAndErrors(warnings, errors);
}

}  // namespace qv::fuzz
