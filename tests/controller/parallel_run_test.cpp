// The parallel update run's own logic on virtual time: the workers are jobs on the bed's clock,
// run in the reverse of the order they were started, so the units end in the reverse of their
// list order.
#include <gtest/gtest.h>

#include "controller_bed.h"

namespace qv::test {
namespace {

using sim::Model;

class ClockWorkers final : public UpgradeWorkers {
 public:
  explicit ClockWorkers(VirtualClock& clock) : clock_(clock) {}
  void Start(std::function<void()> job) override {
    if (jobs_.empty()) {
      clock_.schedule(0, [this] {
        while (!jobs_.empty()) {
          auto next = std::move(jobs_.back());
          jobs_.pop_back();
          next();
        }
      });
    }
    jobs_.push_back(std::move(job));
    ++started;
  }
  void Post(std::function<void()> fn) override { fn(); }
  void Call(const std::function<void()>& fn) override { fn(); }
  void JoinAll() override { ++joins; }

  int started = 0;
  int joins = 0;

 private:
  VirtualClock& clock_;
  std::vector<std::function<void()>> jobs_;
};

class ParallelRun : public ControllerBed {
 protected:
  // A QV-3310, a QV-4480 and a QV-3360 with version 103 selected; the last two refuse every
  // flash save.
  clsQVUpdate& TwoFaultyOfThree() {
    for (int32_t type : {1, 2, 3}) AddVersion(type, 103);
    AttachCom(1, Unit(Model::QV3310, 1));
    for (const auto& [n, model] : {std::pair{2, Model::QV4480}, {3, Model::QV3360}}) {
      sim::InstrumentConfig faulty = Unit(model, n);
      faulty.faults.refuseEverySave = true;
      AttachCom(n, faulty);
    }
    workers_ = &workers;
    auto& c = Create();
    c.A_SearchForConnectedDevices("COM1,COM2,COM3");
    EXPECT_EQ(c.prop_NumDevices(), 3);
    // The search probed its ports on the same workers; count the update run's own.
    workers.started = 0;
    workers.joins = 0;
    return c;
  }

  ClockWorkers workers{clock_};
};

// The search on workers (which here end in the reverse of the order they started) lists the
// same units on the same ports in the same order as the search one port after another: ports
// with nothing behind them and a type the search does not allow mixed in.
TEST_F(ParallelRun, SearchOnWorkersListsWhatTheSearchPortByPortLists) {
  AttachCom(1, Unit(Model::QV3360, 1));
  AttachCom(3, Unit(Model::QV3310, 3));
  AttachCom(4, Unit(Model::QV4480, 4));
  AttachCom(6, Unit(Model::QV3310, 6));
  auto listed = [this](UpgradeWorkers* probeWorkers) {
    workers_ = probeWorkers;
    auto& c = Create();
    c.A_SearchForConnectedDevices("COM1,COM2,COM3,COM4,COM5,COM6", "QV-3310,QV-3360");
    std::vector<std::string> rows;
    for (const auto& device : c.Devices()) {
      rows.push_back(c.DevicePort(device.get()) + " " + device->propSerialNumber());
    }
    Release();
    return rows;
  };
  const auto portByPort = listed(nullptr);
  EXPECT_EQ(portByPort.size(), 3u);
  EXPECT_EQ(listed(&workers), portByPort);
  EXPECT_EQ(workers.started, 6 + 3);  // a probe per port, then each unit's goodbye
}

TEST_F(ParallelRun, ProblemsAreLoggedInListOrderAndTheResultCountsTheUpdated) {
  auto& c = TwoFaultyOfThree();
  recorded_.Clear();
  bool canceled = true;
  EXPECT_EQ(c.A_UpdateDevices("UseBackupUPD\r\nUpdateInParallel", &canceled), 1);
  EXPECT_FALSE(canceled);
  EXPECT_EQ(workers.started, 3);
  EXPECT_EQ(workers.joins, 1);
  for (const auto& [index, status] : {std::pair{1, 4}, {2, 5}, {3, 5}}) {
    EXPECT_EQ(DeviceStatus(index), status) << index;
    EXPECT_FALSE(c.prop_IsSelectedForUpgrade(index)) << index;
  }
  ASSERT_EQ(c.Errors().prop_NumErrors(), 2);
  LogTime time{};
  int32_t count = 0;
  EXPECT_EQ(c.Errors().A_GetErrorInfo(1, time, count),
            "Warnings/Errors encountered while upgrading QV-4480 (Serial # SN2002)");
  EXPECT_EQ(c.Errors().A_GetErrorInfo(2, time, count),
            "Warnings/Errors encountered while upgrading QV-3360 (Serial # SN3003)");

  // Each row had its own reports, in the order the units ran; no row was the current one.
  const auto reports = recorded_.RowReports();
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(recorded_.Position(reports.front().device), 3);
  EXPECT_EQ(recorded_.Position(reports.back().device), 1);
  EXPECT_EQ(recorded_.CurrentUnits(), (std::vector<int>{0, 0}));
  EXPECT_EQ(recorded_.Modes(), (std::vector<DisplayMode>{DisplayUpdating, DisplayDeviceList}));
}

TEST_F(ParallelRun, CancelReachesEveryUnitAtItsNextReport) {
  auto& c = TwoFaultyOfThree();
  state_.UpdateInParallel = true;
  recorded_.On<events::UnitProgress>([&c](const events::UnitProgress& report) {
    if (report.title == "Verifying Setup Package") c.BtnCancelClick();
  });
  bool canceled = false;
  EXPECT_EQ(c.A_UpdateDevices("", &canceled), 0);
  EXPECT_TRUE(canceled);
  // Every unit stopped before its flash was touched, none with an error to log.
  for (int32_t index = 1; index <= 3; ++index) {
    EXPECT_NE(DeviceStatus(index), 4) << index;
    EXPECT_NE(DeviceStatus(index), 5) << index;
  }
  EXPECT_EQ(c.Errors().prop_NumErrors(), 0);
  for (const auto& report : recorded_.RowReports()) {
    EXPECT_EQ(report.operation.find("Saving"), std::string::npos) << report.operation;
    EXPECT_EQ(report.title.find("Saving"), std::string::npos) << report.title;
  }
}

TEST_F(ParallelRun, WithoutWorkersTheRunIsOneAfterTheOther) {
  AddVersion(1, 103);
  AttachCom(1, Unit(Model::QV3310, 1));
  AttachCom(2, Unit(Model::QV3310, 2));
  state_.UpdateInParallel = true;
  auto& c = Create();
  c.A_SearchForConnectedDevices("COM1,COM2");
  recorded_.Clear();
  EXPECT_EQ(c.A_UpdateDevices(), 2);
  EXPECT_TRUE(recorded_.RowReports().empty());
  EXPECT_EQ(recorded_.CurrentUnits(), (std::vector<int>{0, 1, 0, 2, 0, 0}));
}

}  // namespace
}  // namespace qv::test
