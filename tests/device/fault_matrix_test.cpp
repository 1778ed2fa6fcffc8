// Every command of a full QV-3310 upgrade, in turn, lost and then garbled: the upgrade ends
// cleanly, the calibration backup survives, and after a power cycle the unit is identified and
// upgraded again.
#include <gtest/gtest.h>

#include <iostream>

#include "emulated_unit.h"
#include "flash_image.h"
#include "version_package.h"

namespace qv::test {
namespace {

// This has to be the id of the default emulated unit, because it names the backup file that is
// compared after each run.
const char* kUnitId = "10A3F00000000001";

class Quiet final : public UpgradeController {
 public:
  // Returning false lets the upgrade go on.
  bool A_ReportUpgradeProgress(const std::string&, const std::string&, float) override {
    return false;
  }
};

// The errors an upgrade may end with, as their fixed beginnings.
bool KnownUpgradeError(const std::string& error) {
  // An upgrade error with a new beginning has to be added here, or the run that produces it fails
  // the matrix.
  static const char* const kPrefixes[] = {
      "Unable to load primary application - ",
      "Unable to initialize flash access - ",
      "Flash setup failed - ",
      "Unable to read the calibration back from the unit - ",
      "Calibration read back from the unit differs from the backup ",
      "Unable to finalize device - ",
      "Couldn't reopen communication channel at 9600 baud to access bootloader",
      "Error boosting baud rate after setup ",
      "Unable to read flash file directory contents after setup operation - ",
      "Unable to read product information after setup operation - ",
      "Failed to verify flash memory contents after setup operation - ",
      "Failed to intercept bootloader ",
  };
  for (const char* p : kPrefixes) {
    if (error.starts_with(p)) return true;
  }
  return false;
}

sim::InstrumentConfig MatrixUnit() {
  auto config = sim::DefaultConfig(sim::Model::QV3310);
  // Programs 4 and 6 are the ones the finalization script below starts.
  config.programs = {{4, {5, 0, false}}, {6, {5, 0, false}}};  // short runs: few state polls
  return config;
}

class FaultMatrix : public EmulatedUnitTest {
 protected:
  // The faults are cleared before power returns, so the recovery runs undisturbed. The unit keeps
  // its flash and the channel stays open for the next device object.
  void PowerCycle() {
    EndDevice();
    unit_->config().faults = {};
    const uint64_t now = clock_.elapsedTotal();
    unit_->powerOff(now);
    unit_->powerOn(now);
    ports_->sync(3);
  }
};

TEST_F(FaultMatrix, EveryCommandLostOrGarbled) {
  PackageContents contents = TypicalPackage();
  // The script starts two programs and sends two commands, so the matrix reaches the finalization
  // stage as well.
  contents.finalization =
      "DISPLAY% Setting Up USB Descriptors\r\nPROG%4%1%5000\r\nWAIT% 1000\r\n"
      "DISPLAY%Configuring Bootloader\r\nCOMMAND%>HN16=0%OK\r\nCOMMAND%>HN17=0%OK\r\n"
      "PROG%6%1%5000\r\nWAIT%1000\r\n";
  auto version = MakeVersion(temp_.str() + "/v", contents);
  Quiet controller;

  // A clean run tells which commands belong to the upgrade.
  Identify(MatrixUnit());
  // Taken before the first upgrade, this is the reference for every later look at the backup.
  const std::string calibration = CalibrationTextForm();
  // Command numbers start at 1 for each unit. If identification took 40 commands, the upgrade
  // begins at 41. The numbers carry over to the later runs because each one identifies a new unit
  // of the same configuration.
  const int64_t first = static_cast<int64_t>(unit_->commands().size()) + 1;
  device_->ASetFirmwareForUpgrade(version, false);
  device_->AUpgradeUnit(&controller, "");
  ASSERT_EQ(device_->unitInfo().DeviceStatus, kStatusUpdated);
  const int64_t last = static_cast<int64_t>(unit_->commands().size());

  const std::string backup = BackupPath(kUnitId);
  for (bool garble : {false, true}) {
    int updated = 0, failed = 0, fromBootloader = 0, olderBackupUsed = 0;
    for (int64_t k = first; k <= last; ++k) {
      SCOPED_TRACE((garble ? "garbled command " : "lost command ") + std::to_string(k));
      auto config = MatrixUnit();
      (garble ? config.faults.garbleCommands : config.faults.dropCommands).insert(k);
      Identify(config);
      device_->ASetFirmwareForUpgrade(version, false);
      device_->AUpgradeUnit(&controller, "");
      const UnitInfo& info = device_->unitInfo();
      if (info.DeviceStatus == kStatusUpdated) {
        ++updated;
        EXPECT_EQ(info.Errors, std::vector<std::string>{});
      } else {
        ++failed;
        EXPECT_EQ(info.DeviceStatus, kStatusErrors);
        // A failed upgrade reports exactly one error, not a chain of consequences.
        ASSERT_EQ(info.Errors.size(), 1u);
        EXPECT_TRUE(KnownUpgradeError(info.Errors[0])) << info.Errors[0];
      }
      // The backup is compared here and again after the recovery, since neither a failed upgrade
      // nor a second one may alter it.
      EXPECT_EQ(ReadFile(backup), calibration);

      PowerCycle();
      // The Yes is there for an upgrade that asks whether to use the older backup. The boxes shown
      // are counted further down.
      prompts_ = ScriptedPrompts({MsgAnswer::Yes});
      // Identify would plug in a new unit and lose the state the fault left behind, so the device
      // is created by hand on the existing channel.
      device_ = CreateDevice(1, prompts_);
      device_->AInitializeCom(com_);
      EXPECT_EQ(device_->unitInfo().Errors, std::vector<std::string>{});
      EXPECT_EQ(device_->unitInfo().ExecMode, kExecBootloader);
      // An empty file list means that the unit was identified without access to its flash.
      if (device_->unitInfo().FlashFiles.empty()) ++fromBootloader;
      device_->ASetFirmwareForUpgrade(version, false);
      device_->AUpgradeUnit(&controller, "");
      EXPECT_EQ(device_->unitInfo().Errors, std::vector<std::string>{});
      EXPECT_EQ(device_->unitInfo().DeviceStatus, kStatusUpdated);
      olderBackupUsed += static_cast<int>(prompts_.boxes().size());
      std::vector<sim::FlashFile> files;
      std::string error;
      ASSERT_TRUE(sim::ReadFlashFiles(unit_->flash(), files, error)) << error;
      ASSERT_EQ(files.size(), 5u);
      // The calibration must equal the unit's original one, even when the first upgrade broke off
      // midway.
      EXPECT_EQ(files[2], sim::CalibrationFile(kUnitId));
      EXPECT_EQ(ReadFile(backup), calibration);
    }
    // The counts are printed for the reader, and no expectation rests on them.
    std::cout << (garble ? "garbled" : "lost") << ": " << (last - first + 1) << " runs, " << updated
              << " updated, " << failed << " failed with an error; after the power "
              << "cycle " << fromBootloader << " identified without flash access, "
              << olderBackupUsed << " upgrades used the backup on the user's Yes\n";
  }
}

}  // namespace
}  // namespace qv::test
