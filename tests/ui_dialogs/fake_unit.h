// A unit as the dialogs see it: the record's texts and lists, and the version it was given.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "device_rows.h"
#include "qv_device.h"

namespace qv::test {

// Answers the device interface from public fields that a test may set at any moment; the next call
// reads the new value. No port is used and no upgrade runs, since AInitializeCom and AUpgradeUnit
// do nothing.
class FakeUnit final : public clsQVDevice {
 public:
  int32_t propDeviceStatus(std::string& message) override {
    message = statusText;
    return status;
  }
  int32_t propDeviceType() override { return type; }
  std::string propDeviceDescription() override { return description; }
  std::string propSerialNumber() override { return serial; }
  // Fixed, unlike the serial number; the history test compares against this exact text.
  std::string propUnitID() override { return "10A3F00000000001"; }
  std::string propCurrentVersions() override { return "Release 10 (1.00A)"; }
  // Clears releaseType so that no text from an earlier call survives in the caller's string. The
  // number and the display text agree with propCurrentVersions.
  int32_t propCurrentImageNumber(std::string& releaseType, std::string& display) override {
    releaseType.clear();
    display = "1.00A";
    return 10;
  }
  std::string propDeviceIDCode() override { return "0001"; }
  bool propSelectedForUpdate() override { return selectedForUpdate; }
  void propSelectedForUpdate(bool on) override { selectedForUpdate = on; }
  // Replaces what the caller's lists held. Labels and values are filled separately, so the test
  // must keep them the same length if they are to pair up.
  void AGetGeneralUnitInfo(std::vector<std::string>& l, std::vector<std::string>& v) override {
    l = labels;
    v = values;
  }
  void AGetWarningsAndErrors(std::vector<std::string>& w, std::vector<std::string>& e) override {
    w = warnings;
    e = errors;
  }
  void AInitializeCom(std::shared_ptr<cls_QVComGeneric>) override {}
  // Keeps the firmware for AGetSelectedFirmware to hand back; a null pointer clears the choice.
  // The flag is ignored.
  void ASetFirmwareForUpgrade(std::shared_ptr<clsFirmVersion> firmware, bool) override {
    selected = std::move(firmware);
  }
  std::shared_ptr<clsFirmVersion> AGetSelectedFirmware() override { return selected; }
  void AUpgradeUnit(UpgradeController*, const std::string&) override {}
  bool AVerifyFirmware(std::string&) override { return true; }

  int32_t type = 1;
  int32_t status = 1;
  std::string statusText = "Ready to update";
  std::string description = "QV-3310 Telephone Line Monitor";
  std::string serial = "331000123";
  std::vector<std::string> labels;
  std::vector<std::string> values;
  std::vector<std::string> warnings;
  std::vector<std::string> errors;
  bool selectedForUpdate = false;
  // Null until ASetFirmwareForUpgrade is called.
  std::shared_ptr<clsFirmVersion> selected;
};

// The rows the engine would hand the window for these devices, read now.
inline std::vector<DeviceRow> RowsOf(const DeviceList& devices) {
  std::vector<DeviceRow> rows;
  for (const auto& device : devices) rows.push_back(MakeDeviceRow(device, ""));
  return rows;
}

}  // namespace qv::test
