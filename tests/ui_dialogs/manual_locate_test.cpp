/*
 * Follows a manual search for a unit from the dialog's lists to the controller. The first tests
 * use the dialog alone, with a recorder in place of the controller, and check the order of its
 * steps and what Find reports. The last one runs a real controller against a simulated instrument,
 * with this dialog as its only window. Modal displays block their caller, so each user action
 * during one is queued on a timer beforehand.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QTest>
#include <QTimer>

#include "controller.h"
#include "emulator.h"
#include "frm_manual_unit_locate.h"
#include "picture_button.h"
#include "temp_dir.h"

namespace qv::ui {
namespace {

class RecordingLocateEvents final : public ManualLocateEvents {
 public:
  void LocateDeviceClick(int32_t deviceType, const std::string& comType) override {
    clicks.emplace_back(deviceType, comType);
  }
  std::vector<std::pair<int32_t, std::string>> clicks;
};

// Picks an entry as the user does: the list changes and reports the choice.
void Pick(QComboBox* list, int index) {
  // setCurrentIndex alone does not emit activated, which Qt keeps for choices made by the user, so
  // the signal is raised by hand.
  list->setCurrentIndex(index);
  emit list->activated(index);
}

TEST(ManualLocate, TheStepsAppearInOrderAndFindRaisesTheChoice) {
  RecordingLocateEvents events;
  frmManualUnitLocate dialog(events);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  ASSERT_EQ(dialog.cbo_DeviceType->count(), 3);
  EXPECT_EQ(dialog.cbo_DeviceType->itemText(1), "QV-4480 Central Office Simulator");
  ASSERT_EQ(dialog.cbo_Port->count(), 16);
  EXPECT_EQ(dialog.cbo_Port->itemText(0), "COM 1");
  EXPECT_FALSE(dialog.step2->isVisible());
  EXPECT_FALSE(dialog.btn_Find->isVisible());

  Pick(dialog.cbo_DeviceType, 2);
  EXPECT_TRUE(dialog.step2->isVisible());
  EXPECT_FALSE(dialog.btn_Find->isVisible());
  Pick(dialog.cbo_Port, 15);
  EXPECT_TRUE(dialog.btn_Find->isVisible());

  dialog.btn_Find->click();
  ASSERT_EQ(events.clicks.size(), 1u);
  // List indexes count from 0, the reported numbers from 1: index 2 gives type 3 and index 15
  // gives "COM 16".
  EXPECT_EQ(events.clicks[0], std::make_pair(3, std::string("COM 16")));
  // The Find tile has no hover picture in this dialog.
  EXPECT_EQ(dialog.btn_Find->pictureKey(), "Find");
}

TEST(ManualLocate, EachPortShowsTheDeviceBehindIt) {
  RecordingLocateEvents events;
  // Asked with the port's number, not its index: 3 belongs to entry 2. An empty path leaves the
  // plain name in the list.
  const frmManualUnitLocate::PortPath paths = [](int32_t n) {
    return n == 3 ? std::string("/dev/ttyUSB0") : std::string();
  };
  frmManualUnitLocate dialog(events, paths);
  EXPECT_EQ(dialog.cbo_Port->itemText(2), "COM 3  (/dev/ttyUSB0)");
  EXPECT_EQ(dialog.cbo_Port->itemText(3), "COM 4");
  Pick(dialog.cbo_DeviceType, 0);
  Pick(dialog.cbo_Port, 2);
  dialog.btn_Find->click();
  // The controller gets the name alone.
  ASSERT_EQ(events.clicks.size(), 1u);
  EXPECT_EQ(events.clicks[0], std::make_pair(1, std::string("COM 3")));
}

TEST(ManualLocate, HideEndsTheModalDisplayAndCancelClosesIt) {
  RecordingLocateEvents events;
  frmManualUnitLocate dialog(events);
  // The same dialog is displayed twice, so Hide must end the modal loop and leave the dialog fit
  // for another ShowModal.
  QTimer::singleShot(0, &dialog, [&] { dialog.Hide(); });
  dialog.ShowModal();
  EXPECT_FALSE(dialog.isVisible());
  QTimer::singleShot(0, &dialog, [&] { dialog.btn_Cancel->click(); });
  dialog.ShowModal();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_TRUE(events.clicks.empty());
}

// Only the manual location dialog is a real window; the controller skips the others.
class LocateOnlyViews final : public ViewFactory {
 public:
  std::unique_ptr<ErrorDisplayView> CreateErrorDisplay(ErrorLog&) override { return nullptr; }
  std::unique_ptr<UnitGraphicsView> CreateUnitGraphics() override { return nullptr; }
  std::unique_ptr<MainView> CreateMainForm(MainFormEvents&) override { return nullptr; }
  std::unique_ptr<OptionsView> CreateOptionsForm(OptionsEvents&) override { return nullptr; }
  std::unique_ptr<DBManagerView> CreateDBManager(DBManagerEvents&) override { return nullptr; }
  std::unique_ptr<UnitInfoView> CreateUnitInfo() override { return nullptr; }
  std::unique_ptr<VersionSelectView> CreateVersionSelect() override { return nullptr; }
  std::unique_ptr<ManualLocateView> CreateManualLocate(ManualLocateEvents& events) override {
    auto dialog = std::make_unique<frmManualUnitLocate>(events);
    // Kept before ownership passes to the caller; the pointer is good only as long as the caller
    // keeps the view.
    shown = dialog.get();
    return dialog;
  }
  std::unique_ptr<FirstTimeHelpView> CreateFirstTimeHelp(FirstTimeHelpEvents&) override {
    return nullptr;
  }
  std::unique_ptr<NewVersionInfoView> CreateNewVersionInfo(Desktop&) override { return nullptr; }
  frmManualUnitLocate* shown = nullptr;
};

class ManualLocateEndToEnd : public test::AppFoldersTest {
 protected:
  // The base class goes first, and the settings are changed after SetDefaultSettings so that the
  // defaults do not overwrite them.
  void SetUp() override {
    AppFoldersTest::SetUp();
    ASSERT_TRUE(CreateAllAppFolders(prompts_));
    SetDefaultSettings(state_);
    state_.AutoWebUpdate = 2;
    state_.AutoLocateDevices = false;
    state_.PortedAppData = true;
  }
  VirtualClock clock_;
  ScriptedPrompts prompts_;
  AppState state_;
  LocateOnlyViews views_;
};

// The unit is off when Find is pressed and comes on after 3000 ms of clock_, the clock that the
// ports and the controller share. The search must therefore go on waiting on a silent port rather
// than give up at once.
TEST_F(ManualLocateEndToEnd, AUnitSwitchedOnAfterFindIsCaughtInItsBootloader) {
  sim::InstrumentConfig config = sim::DefaultConfig(sim::Model::QV3310);
  config.start = sim::StartMode::Off;
  config.powerOnAfterMs = 3000;
  sim::Instrument unit(config);
  sim::SimPortProvider ports(clock_);
  ports.attach(4, unit);

  clsQVUpdate controller(
      MakeControllerEnvironment(state_, prompts_, clock_, ports, nullptr, &views_));
  // Taken after the controller is built, so time spent in its start-up does not count towards the
  // 3000 ms checked below.
  const uint64_t before = clock_.elapsedTotal();
  const size_t startUpBoxes = prompts_.boxes().size();  // the empty database's warning

  // Runs inside the modal display that the next call opens. By then the controller has created the
  // dialog, so views_.shown is set.
  QTimer::singleShot(0, [&] {
    ASSERT_NE(views_.shown, nullptr);
    Pick(views_.shown->cbo_DeviceType, 0);
    // Index 3 is COM 4, the port the unit is attached to.
    Pick(views_.shown->cbo_Port, 3);
    views_.shown->btn_Find->click();
  });
  controller.BtnManualDeviceLocateClick();

  ASSERT_EQ(controller.prop_NumDevices(), 1);
  std::string type;
  std::string unitId;
  // Devices count from 1, and a null pointer skips a value that is not wanted.
  ASSERT_TRUE(controller.A_GetDeviceInfo(1, &type, nullptr, &unitId));
  EXPECT_EQ(type, "QV-3310");
  EXPECT_EQ(unitId, config.unitId);
  // The unit came to life only while the controller waited for its banner.
  EXPECT_GE(clock_.elapsedTotal() - before, 3000u);
  // Finding the unit must raise no box beyond those of the start-up.
  EXPECT_EQ(prompts_.boxes().size(), startUpBoxes);
}

}  // namespace
}  // namespace qv::ui
