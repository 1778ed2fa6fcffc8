/*
 * Runs whole updates over emulated units and checks the returned count, each device's status, the
 * events, the warnings and the error log. A test adds versions, attaches units, calls Create and
 * searches; the search selects the firmware, and A_UpdateDevices then works through the selected
 * devices in list order. Its result counts the devices updated, and the optional flag tells
 * whether the run was cancelled. In these tests status 1 means selected and waiting, 4 updated and
 * 5 failed. Device numbers count from 1, while units_ counts from 0 in the order of attaching.
 */
#include <gtest/gtest.h>

#include "controller_bed.h"
#include "firm_version.h"

namespace qv::test {
namespace {

using sim::Model;

class UpdateRun : public ControllerBed {
 protected:
  // A QV-3310, a QV-4480 and a QV-3360, each with version 103 of its model selected.
  clsQVUpdate& ThreeSelected() {
    // Added before the search, which makes the selection; without versions there would be nothing
    // to update.
    for (int32_t type : {1, 2, 3}) AddVersion(type, 103);
    AttachCom(1, Unit(Model::QV3310, 1));
    AttachCom(2, Unit(Model::QV4480, 2));
    AttachCom(3, Unit(Model::QV3360, 3));
    auto& c = Create();
    c.A_SearchForConnectedDevices("COM1,COM2,COM3");
    EXPECT_EQ(c.prop_NumDevices(), 3);
    return c;
  }
};

TEST_F(UpdateRun, EverySelectedDeviceIsUpdatedInListOrder) {
  auto& c = ThreeSelected();
  recorded_.Clear();
  // Starts as true, so the run has to write false itself.
  bool canceled = true;
  EXPECT_EQ(c.A_UpdateDevices("", &canceled), 3);
  EXPECT_FALSE(canceled);
  for (int32_t i = 1; i <= 3; ++i) {
    EXPECT_EQ(DeviceStatus(i), 4) << i;
    // A finished device loses its selection, so a second run would not update it again.
    EXPECT_FALSE(c.prop_IsSelectedForUpgrade(i));
  }
  EXPECT_EQ(c.Errors().prop_NumErrors(), 0);
  EXPECT_EQ(recorded_.Modes(), (std::vector<DisplayMode>{DisplayUpdating, DisplayDeviceList}));
  // Each unit's number stands between zeros, and the run closes with one more zero.
  EXPECT_EQ(recorded_.CurrentUnits(), (std::vector<int>{0, 1, 0, 2, 0, 3, 0, 0}));
  // The two dialogs are hidden once for the run, not once for each device.
  EXPECT_EQ(dialogs_.managerHidden, 1);
  EXPECT_EQ(dialogs_.optionsHidden, 1);
}

TEST_F(UpdateRun, InterimWarningNamesTheInterimDevices) {
  AddVersion(1, 103);
  AddVersion(1, 104, "Beta");
  AttachCom(1, Unit(Model::QV3310, 1));
  AttachCom(2, Unit(Model::QV3310, 2));
  auto& c = Create();
  c.A_SearchForConnectedDevices("COM1,COM2");
  // The search gave both devices 103. Allowing experimental versions moves only the second to 104
  // Beta, so the warning must name SN1002 alone. The selection's details are not wanted here,
  // hence the null pointer.
  ASSERT_TRUE(c.A_SelectLatestFirmwareForDevice(2, nullptr, false, true));
  prompts_.queue(MsgAnswer::No);
  recorded_.Clear();
  bool canceled = false;
  EXPECT_EQ(c.A_UpdateDevices("", &canceled), 0);
  ASSERT_EQ(prompts_.boxes().size(), 1u);
  EXPECT_EQ(prompts_.boxes()[0].title, "Experimental/Iterim Software Warning");
  EXPECT_EQ(prompts_.boxes()[0].text,
            "You are about to update 1 device(s) (SN1002) with interim/experimental software! "
            "Are you sure you want to continue?");
  // The question comes before the first event, so answering No leaves the display and both
  // selections as they were.
  EXPECT_TRUE(recorded_.All().empty());
  EXPECT_EQ(DeviceStatus(1), 1);
  EXPECT_EQ(DeviceStatus(2), 1);
  EXPECT_TRUE(c.prop_IsSelectedForUpgrade(1));
  EXPECT_TRUE(c.prop_IsSelectedForUpgrade(2));
  EXPECT_TRUE(units_[0]->mode() == sim::Mode::Bootloader);  // untouched since identification
}

// One way to skip the question: warn is the user's setting, settings the option lines handed to
// A_UpdateDevices.
struct NoWarningCase {
  bool warn;
  const char* settings;
};

class UpdateRunWithoutWarning : public UpdateRun,
                                public testing::WithParamInterface<NoWarningCase> {};

// The warning turned off, or the caller confirming interim firmware with an option line.
TEST_P(UpdateRunWithoutWarning, UpdatesWithoutAsking) {
  state_.WarnBeforeExperimental = GetParam().warn;
  AddVersion(1, 104, "Beta");
  // Lets the search pick the Beta. Otherwise nothing would be selected, and the run would return 0
  // without reaching the question.
  state_.VersionSelect = 1;
  AttachCom(1, Unit(Model::QV3310, 1));
  auto& c = Create();
  c.A_SearchForConnectedDevices("COM1");
  EXPECT_EQ(c.A_UpdateDevices(GetParam().settings), 1);
  EXPECT_TRUE(prompts_.boxes().empty());
}

// Either the setting is off or the option is given. The last case shows that options stand on
// separate lines, and that letter case and surrounding blanks do not matter.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateRunWithoutWarning,
    testing::Values(NoWarningCase{false, ""}, NoWarningCase{true, "ConfirmExperimental"},
                    NoWarningCase{true, "UseBackupUPD\r\n confirmexperimental "}));

TEST_F(UpdateRun, NothingSelectedReturnsAtOnce) {
  // No version is added, so the search finds the unit but selects nothing.
  AttachCom(1, Unit(Model::QV3310, 1));
  auto& c = Create();
  c.A_SearchForConnectedDevices("COM1");
  recorded_.Clear();
  prompts_ = ScriptedPrompts();
  bool canceled = true;
  EXPECT_EQ(c.A_UpdateDevices("", &canceled), 0);
  // An early return does not write the flag, so a caller has to initialise it.
  EXPECT_TRUE(canceled);  // not set
  EXPECT_TRUE(recorded_.All().empty());

  c.BtnUpdateUnitsClick();
  // Exactly one box also proves that the direct call above showed none; the message belongs to the
  // button.
  ASSERT_EQ(prompts_.boxes().size(), 1u);
  EXPECT_EQ(prompts_.boxes()[0].text, "Please select at least one device to update");
  EXPECT_EQ(prompts_.boxes()[0].title, "No devices selected");
}

TEST_F(UpdateRun, WarningsOfADeviceAreLoggedAndItStillCounts) {
  AddVersion(1, 103);
  // The bootloader keeps its unit ID to itself: a warning of the identification.
  sim::InstrumentConfig config = Unit(Model::QV3310, 1);
  config.faults.answerOverrides["CGPI"] = "";
  AttachCom(1, config);
  auto& c = Create();
  c.A_SearchForConnectedDevices("COM1");
  // A device with warnings still counts as updated, although it gets an entry in the error log.
  EXPECT_EQ(c.A_UpdateDevices(), 1);
  ASSERT_EQ(c.Errors().prop_NumErrors(), 1);
  LogTime time{};
  int32_t count = 0;
  EXPECT_EQ(c.Errors().A_GetErrorInfo(1, time, count),
            "Warnings/Errors encountered while upgrading QV-3310 (Serial # SN1001)");
  EXPECT_EQ(time, now_);
  ASSERT_GE(count, 1);
  // Entries and their messages both count from 1.
  for (int32_t m = 1; m <= count; ++m) {
    EXPECT_TRUE(c.Errors().A_GetErrorMsgs(1, m).starts_with(
        "Warning: Unable to determine bootloader unitID code"))
        << c.Errors().A_GetErrorMsgs(1, m);
  }
  EXPECT_EQ(c.Errors().prop_SelectedPosition(), 1);
}

TEST_F(UpdateRun, CancelDuringTheFirstDeviceStopsTheRun) {
  auto& c = ThreeSelected();
  recorded_.On<events::UnitProgress>([&c](const events::UnitProgress& report) {
    // The first progress above zero means that device 1 is being updated, so Cancel lands inside
    // its upgrade, not between two devices.
    if (report.percent > 0) c.BtnCancelClick();
  });
  bool canceled = false;
  // The interrupted device is not counted, and it loses its selection. The two not yet started
  // keep theirs and their status 1.
  EXPECT_EQ(c.A_UpdateDevices("", &canceled), 0);
  EXPECT_TRUE(canceled);
  EXPECT_FALSE(c.prop_IsSelectedForUpgrade(1));
  EXPECT_TRUE(c.prop_IsSelectedForUpgrade(2));
  EXPECT_TRUE(c.prop_IsSelectedForUpgrade(3));
  EXPECT_EQ(DeviceStatus(2), 1);
  EXPECT_EQ(DeviceStatus(3), 1);
  EXPECT_EQ(recorded_.Modes().back(), DisplayDeviceList);
}

TEST_F(UpdateRun, AUnitPulledDuringItsUpgradeFailsAloneAndTheOthersGoOn) {
  for (int32_t type : {1, 2}) AddVersion(type, 103);
  sim::InstrumentConfig pulled = Unit(Model::QV3310, 1);
  AttachCom(1, pulled);
  AttachCom(2, Unit(Model::QV4480, 2));
  auto& c = Create();
  c.A_SearchForConnectedDevices("COM1,COM2");
  // The fault counts commands from the unit's start, including those of the search. If the search
  // sent 20, the unit vanishes at command 25, early in the upgrade. That is why it is set only
  // after the search.
  units_[0]->config().faults.disconnectAtCommand =
      static_cast<int64_t>(units_[0]->commands().size()) + 5;
  // Only the QV-4480 counts; the lost unit adds the single entry to the error log.
  EXPECT_EQ(c.A_UpdateDevices(), 1);
  EXPECT_EQ(DeviceStatus(1), 5);
  EXPECT_EQ(DeviceStatus(2), 4);
  EXPECT_EQ(c.Errors().prop_NumErrors(), 1);
}

TEST_F(UpdateRun, VerifyChecksTheIndex) {
  auto& c = Create();
  std::string error;
  // Device numbers start at 1, so 0 is out of range whatever the list holds; here no search has
  // run and it is empty.
  EXPECT_FALSE(c.A_VerfyDeviceFirmware(0, error));
  EXPECT_EQ(error, "index out of range");
}

}  // namespace
}  // namespace qv::test
