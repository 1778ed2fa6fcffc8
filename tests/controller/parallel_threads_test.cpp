// The parallel update run on its real workers: each unit upgraded by a thread of its own at the
// same time, over qvsim units on pseudo-terminals and the real clock, as the programs run it.
#include <gtest/gtest.h>

#include <set>

#include "app_folders.h"
#include "controller_bed.h"
#include "qt_event_pump.h"
#include "qt_serial_port.h"
#include "qt_upgrade_workers.h"
#include "qv_device.h"
#include "sim_bed.h"

namespace qv::test {
namespace {

class ParallelThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = GetFolderRoots();
    SetFolderRoots({bed_.Data(), bed_.dir().str() + "/install"});
    ScriptedPrompts folderPrompts;
    ASSERT_TRUE(CreateAllAppFolders(folderPrompts));
    SetDefaultSettings(state_);
    state_.AutoWebUpdate = 2;
    state_.AutoLocateDevices = false;
    state_.PortedAppData = true;
  }
  void TearDown() override {
    controller_.reset();
    SetFolderRoots(saved_);
  }

  // The controller on the units started in the bed, with the devices found.
  clsQVUpdate& Search() {
    std::string map;
    for (int n = 1; n <= 3; ++n) {
      map += (n > 1 ? ";COM" : "COM") + std::to_string(n) + "=" + bed_.Link(n);
    }
    ports_ = std::make_unique<QtSerialPortProvider>(ComPortMap::Build(map, "", {}));
    ControllerEnvironment env =
        MakeControllerEnvironment(state_, prompts_, clock_, *ports_, nullptr, &views_);
    env.workers = &workers_;
    env.observers = {&recorded_};
    controller_ = std::make_unique<clsQVUpdate>(std::move(env));
    controller_->A_SearchForConnectedDevices(bed_.Ports());
    return *controller_;
  }
  int32_t Status(const std::string& serial) const {
    std::string message;
    for (const auto& device : controller_->Devices()) {
      if (device->propSerialNumber() == serial) return device->propDeviceStatus(message);
    }
    return -1;
  }

  SimBed bed_;
  FolderRoots saved_;
  AppState state_;
  ScriptedPrompts prompts_;
  QtEventPump pump_;
  SystemClock clock_{&pump_};
  std::unique_ptr<QtSerialPortProvider> ports_;
  QtUpgradeWorkers workers_;
  RecordingDialogs dialogs_;
  RecordingViews views_{dialogs_};
  EventRecorder recorded_;
  std::unique_ptr<clsQVUpdate> controller_;
};

// Two units of one model share a version record while a third, whose calibration does not read
// back, fails on its own.
TEST_F(ParallelThreads, UnitsRunTogetherAndOnlyTheFaultyOneIsLogged) {
  std::vector<SimUnit> units = {SimBed::Unit(1, 1), SimBed::Unit(2, 2), SimBed::Unit(1, 3)};
  units[1].settings = {"--corrupt-calibration"};
  ASSERT_TRUE(bed_.Start(units));
  clsQVUpdate& c = Search();
  ASSERT_EQ(c.prop_NumDevices(), 3);
  recorded_.Clear();
  bool canceled = true;
  EXPECT_EQ(c.A_UpdateDevices("UseBackupUPD\r\nUpdateInParallel", &canceled), 2);
  EXPECT_FALSE(canceled);
  for (const auto& [serial, status] :
       {std::pair{units[0].serial, 4}, {units[1].serial, 5}, {units[2].serial, 4}}) {
    EXPECT_EQ(Status(serial), status) << serial;
  }
  ASSERT_EQ(c.Errors().prop_NumErrors(), 1);
  LogTime time{};
  int32_t count = 0;
  EXPECT_EQ(
      c.Errors().A_GetErrorInfo(1, time, count),
      "Warnings/Errors encountered while upgrading QV-4480 (Serial # " + units[1].serial + ")");

  // At the same time: every row had a report before any unit was done, each reaching the
  // observers on the engine's thread.
  std::set<int> started;
  for (const auto& report : recorded_.RowReports()) {
    if (report.title == "Setup Complete") break;
    started.insert(recorded_.Position(report.device));
  }
  EXPECT_EQ(started, (std::set<int>{1, 2, 3}));
  EXPECT_EQ(recorded_.OffThread(), 0);
}

}  // namespace
}  // namespace qv::test
