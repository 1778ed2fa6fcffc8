// The real windows driven through the controller, with emulated units on virtual time.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>

#include "app_state.h"
#include "controller_bed.h"
#include "device_types.h"
#include "frm_error_display.h"
#include "frm_main.h"
#include "frm_options.h"
#include "frm_version_db_mngr.h"
#include "link_label.h"
#include "picture_button.h"
#include "unit_info.h"
#include "view_factory.h"

namespace qv::test {
namespace {

// Closes the main window when the controller announces errors.txt at shut-down.
class ClosingPrompts final : public Prompts {
 public:
  // The rfind with position 0 is a test for a prefix. The close is made from inside the message
  // call, while the controller is still waiting for the answer, and its result is kept in closed.
  // Until a test sets window, texts are only recorded.
  MsgAnswer MsgBox(const std::string& text, MsgButtons, MsgIcon, const std::string&) override {
    texts.push_back(text);
    if (window && text.rfind("One or more errors were detected", 0) == 0) closed = window->close();
    return MsgAnswer::OK;
  }
  std::vector<std::string> texts;
  QWidget* window = nullptr;
  bool closed = false;
};

class ControllerWindowTest : public ControllerBed {
 protected:
  // Keeps the local data folder in use after the base set-up and replaces only the program folder.
  // The base must run first, because the root kept here is read back from the current setting.
  void SetUp() override {
    ControllerBed::SetUp();
    SetFolderRoots({GetFolderRoots().localAppData, QV_PROGRAM_DIR});
  }
  // Builds the controller on the bed's state, ports and virtual clock, but with windows_ as its
  // view factory, so real Qt windows appear. A null argument means the bed's own prompts; others
  // must outlive the controller, which is handed a reference.
  clsQVUpdate& CreateWithWindows(Prompts* prompts = nullptr) {
    ControllerEnvironment env = MakeControllerEnvironment(state_, prompts ? *prompts : prompts_,
                                                          clock_, ports_, &ftdi_, &windows_);
    env.desktop = &desktop_;
    env.now = [this] { return now_; };
    // Looks at endProgram_ when called, not when created, so a test can set it after the
    // controller exists; left empty, ending the program does nothing.
    env.endProgram = [this] {
      if (endProgram_) endProgram_();
    };
    controller_ = std::make_unique<clsQVUpdate>(std::move(env));
    return *controller_;
  }
  // Valid only after CreateWithWindows, since the main form's pointer is dereferenced unchecked.
  ui::frmMain& Window() { return *windows_.mainForm(); }
  // Collects the labels of one name from top to bottom, so index 0 is the highest on the window.
  // Visibility is asked relative to the window, which also works while the window itself is not on
  // the screen.
  std::vector<QLabel*> Shown(const char* name) {
    std::vector<QLabel*> shown;
    for (QLabel* label : Window().findChildren<QLabel*>(name)) {
      if (label->isVisibleTo(&Window())) shown.push_back(label);
    }
    // Labels may sit in different parents, so their heights are compared in window coordinates;
    // their own y values would not be comparable.
    std::sort(shown.begin(), shown.end(), [this](QLabel* a, QLabel* b) {
      return a->mapTo(&Window(), QPoint()).y() < b->mapTo(&Window(), QPoint()).y();
    });
    return shown;
  }

  // The shown top-level window of a kind, or null.
  template <class Window>
  static Window* ShownWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* window = qobject_cast<Window*>(widget); window && window->isVisible())
        return window;
    }
    return nullptr;
  }

  ui::QtViewFactory windows_{state_, prompts_, clock_};
  std::function<void()> endProgram_;
};

// The options, the error log and the database manager are made when first opened, long after the
// start: each shows what the program holds at that moment and follows it from then on.
TEST_F(ControllerWindowTest, WindowsFirstOpenedLateShowTheProgramAsItIsThen) {
  AddVersion(kDeviceQV3310, 14);
  AddVersion(kDeviceQV3310, 15);
  AddVersion(kDeviceQV4480, 14);
  // Removed before the controller starts, so that the start-up check finds version 15 incomplete
  // and logs it as the first error.
  std::filesystem::remove(GetAppFolder(AppFolderVersions) + "/QV-3310/0001/15/BOOT.X");
  clsQVUpdate& c = CreateWithWindows();  // logs the corrupted version
  EXPECT_EQ(ShownWindow<ui::frmOptions>(), nullptr);
  // Flipped after the start, so a check box filled from the value at start-up would show the wrong
  // state.
  state_.UpdateInParallel = !state_.UpdateInParallel;
  c.Errors().A_InsertErrorInstance("Logged before the log was opened", now_);

  QTest::mouseClick(&Window().slotButton(3), Qt::LeftButton);  // Options
  auto* options = ShownWindow<ui::frmOptions>();
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(options->chk_UpdateInParallel->isChecked(), state_.UpdateInParallel);

  QTest::mouseClick(options->lbl_ShowErrorLog, Qt::LeftButton);
  auto* log = ShownWindow<ui::frmErrorDisplay>();
  ASSERT_NE(log, nullptr);
  // Titles count from 1 in order of logging: the start-up error, the one inserted before the log
  // opened, then the one inserted while it is open.
  EXPECT_EQ(log->titleText(1), "1 Corrupted Firmware Versions Detected");
  EXPECT_EQ(log->titleText(2), "Logged before the log was opened");
  c.Errors().A_InsertErrorInstance("Logged while it is open", now_);
  EXPECT_EQ(log->titleText(3), "Logged while it is open");

  QTest::mouseClick(&Window().slotButton(3), Qt::LeftButton);
  EXPECT_EQ(ShownWindow<ui::frmOptions>(), options);  // the same window, not a second one
  QTest::mouseClick(options->lbl_ManageDB, Qt::LeftButton);
  auto* manager = ShownWindow<frmVersionDBMngr>();
  ASSERT_NE(manager, nullptr);
  QTreeWidget& tree = *manager->tree();
  ASSERT_EQ(tree.topLevelItemCount(), 2);
  EXPECT_EQ(tree.topLevelItem(0)->text(0), "QV-3310");
  // Both versions are listed, the one without its boot file included.
  EXPECT_EQ(tree.topLevelItem(0)->child(0)->childCount(), 2);
  EXPECT_EQ(tree.topLevelItem(1)->text(0), "QV-4480");
}

// Three units of two models must give two titles and three rows. The 3310 group comes first
// although the 4480 is on the lowest port.
TEST_F(ControllerWindowTest, FindShowsTheUnitsInGroups) {
  AttachCom(2, Unit(sim::Model::QV4480, 2));
  AttachCom(5, Unit(sim::Model::QV3310, 5));
  AttachCom(7, Unit(sim::Model::QV3310, 7));
  AddVersion(kDeviceQV3310, 14);
  AddVersion(kDeviceQV4480, 14);
  CreateWithWindows();
  ui::frmMain& window = Window();
  EXPECT_EQ(window.prop_DisplayMode(), DisplayDeviceList);
  EXPECT_TRUE(window.findChild<QLabel*>("noDevices")->isVisibleTo(&window));
  // The whole search runs on virtual time inside this click, so the results can be checked as soon
  // as it returns.
  QTest::mouseClick(&window.slotButton(1), Qt::LeftButton);  // Find

  EXPECT_EQ(window.prop_DisplayMode(), DisplayDeviceList);
  const auto titles = Shown("productTitle");
  ASSERT_EQ(titles.size(), 2u);
  EXPECT_EQ(titles[0]->text(), "QV-3310 Telephone Line Monitors");
  EXPECT_EQ(titles[1]->text(), "QV-4480 Central Office Simulators");
  EXPECT_EQ(Shown("serialNumber").size(), 3u);
  for (QLabel* status : Shown("statusText"))
    EXPECT_TRUE(status->text().startsWith("Release 14")) << status->text().toStdString();
  EXPECT_TRUE(window.slotButton(2).isEnabled());  // Update
}

TEST_F(ControllerWindowTest, UpdateShowsProgressOverTheRowThenTheResult) {
  AttachCom(3, Unit(sim::Model::QV3310, 3));
  AddVersion(kDeviceQV3310, 14);
  // Makes the controller search at start, so the unit is listed without a click on Find.
  state_.AutoLocateDevices = true;
  CreateWithWindows();
  ui::frmMain& window = Window();
  ASSERT_EQ(Shown("serialNumber").size(), 1u);
  auto* bar = window.findChild<QProgressBar*>("progressBar");
  bool barSeen = false;
  int valueSeen = -1;
  // The update runs to its end inside the click below, so the bar can only be observed from a
  // callback on the virtual clock. The findings are stored and checked afterwards; if the callback
  // never ran, false and -1 would fail the checks.
  clock_.schedule(4000, [&] {
    barSeen = bar->isVisibleTo(&window) && window.prop_DisplayMode() == DisplayUpdating;
    valueSeen = bar->value();
  });
  QTest::mouseClick(&window.slotButton(2), Qt::LeftButton);  // Update
  EXPECT_TRUE(barSeen);
  EXPECT_GE(valueSeen, 0);
  EXPECT_EQ(window.prop_DisplayMode(), DisplayDeviceList);
  EXPECT_FALSE(bar->isVisibleTo(&window));
  EXPECT_EQ(Shown("statusText").front()->text(), "Updated successfully");
  EXPECT_EQ(Shown("statusIcon").front()->property("imageKey").toString(), "OK");
}

TEST_F(ControllerWindowTest, AutomationModeLeavesOnlyCancel) {
  state_.AutomationMode = true;
  CreateWithWindows();
  ui::frmMain& window = Window();
  EXPECT_EQ(window.prop_DisplayMode(), DisplayDeviceList);
  // In the device list slot 4 is Exit, not Cancel, so all five bar buttons are disabled for an
  // automation client.
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(window.slotButton(i).isEnabled()) << i;
  EXPECT_FALSE(window.findChild<QLabel*>("locateLink")->isVisibleTo(&window));
}

TEST_F(ControllerWindowTest, NonsenseSettingsLeaveAUsableWindow) {
  // Mixes a word where a flag belongs, numbers out of range, control bytes, bytes that are not
  // UTF-8, an unclosed section and a value of 5000 characters. It is written before LoadSettings
  // and the controller, which work from it.
  std::ofstream(SettingsFilePath(), std::ios::binary)
      << "[OPTIONS]\r\nboot_AutoLocateDevices=maybe\r\nboot_AutoWebUpdate=99\r\n"
         "VersionSelect=-7\r\nboot_AutoUpdate=yes\r\nWebUpdateDomain=\x01\x02\r\n"
         "\xff\xfe[[no section\r\nLastAppVersion="
      << std::string(5000, 'v') << "\r\n";
  LoadSettings(state_);
  AddVersion(kDeviceQV3310, 14);
  // Queued before the controller is created, because the question comes up during the start.
  prompts_.queue(MsgAnswer::No);  // the web check question the default setting asks
  CreateWithWindows();
  ui::frmMain& window = Window();
  EXPECT_EQ(window.prop_DisplayMode(), DisplayDeviceList);
  QTest::mouseClick(&window.slotButton(1), Qt::LeftButton);  // Find: nothing connected
  EXPECT_EQ(window.prop_DisplayMode(), DisplayDeviceList);
  EXPECT_TRUE(window.findChild<QLabel*>("noDevices")->isVisibleTo(&window));
  EXPECT_TRUE(window.slotButton(1).isEnabled());
}

TEST_F(ControllerWindowTest, EscapeDuringAnUpdateStopsAfterTheUnitInHand) {
  for (int n : {3, 4, 5}) AttachCom(n, Unit(sim::Model::QV3310, n));
  AddVersion(kDeviceQV3310, 14);
  state_.AutoLocateDevices = true;
  CreateWithWindows();
  ui::frmMain& window = Window();
  ASSERT_EQ(Shown("serialNumber").size(), 3u);
  bool cancelShown = false;
  // Falls within the first unit's update. Slot 4 is Cancel at that moment, and Escape is expected
  // to have the same effect without breaking off the unit in hand.
  clock_.schedule(3000, [&] {
    cancelShown = window.slotButton(4).isVisible() && window.slotButton(4).isEnabled();
    QTest::keyClick(&window, Qt::Key_Escape);
  });
  QTest::mouseClick(&window.slotButton(2), Qt::LeftButton);  // Update
  EXPECT_TRUE(cancelShown);
  EXPECT_EQ(window.prop_DisplayMode(), DisplayDeviceList);
  const DeviceList& devices = controller_->Devices();
  ASSERT_EQ(devices.size(), 3u);
  // A unit that was dealt with loses its selection, while the two not reached keep theirs and do
  // not count as updated.
  EXPECT_FALSE(devices[0]->propSelectedForUpdate());
  std::string message;
  for (size_t i = 1; i < 3; ++i) {
    EXPECT_TRUE(devices[i]->propSelectedForUpdate()) << i;
    EXPECT_NE(devices[i]->propDeviceStatus(message), kStatusUpdated) << i;
  }
}

TEST_F(ControllerWindowTest, ExitAsksOnceAndNoLeavesTheProgramAsItWas) {
  CreateWithWindows();
  ui::frmMain& window = Window();
  window.show();
  int ended = 0;
  // Ending the program closes its windows, as the application's quit does.
  endProgram_ = [&] {
    // Closing from here goes through the window's close handling a second time, which must not ask
    // the question again.
    ++ended;
    window.close();
  };
  prompts_.queue(MsgAnswer::No);
  QTest::mouseClick(&window.slotButton(4), Qt::LeftButton);  // Exit
  EXPECT_EQ(ended, 0);
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.prop_DisplayMode(), DisplayDeviceList);
  EXPECT_TRUE(window.slotButton(1).isEnabled());

  prompts_.queue(MsgAnswer::Yes);
  // Counted after the refused exit, so the comparison below covers the second click alone: exactly
  // one more box, even though the window is also closed.
  const size_t asked = prompts_.boxes().size();
  QTest::mouseClick(&window.slotButton(4), Qt::LeftButton);
  EXPECT_EQ(ended, 1);
  EXPECT_FALSE(window.isVisible());
  ASSERT_EQ(prompts_.boxes().size(), asked + 1);
  EXPECT_EQ(prompts_.boxes().back().text, "Are you sure you want to quit?");
}

TEST_F(ControllerWindowTest, CloseRefusalDoesNotHoldUpTheUpdate) {
  AttachCom(3, Unit(sim::Model::QV3310, 3));
  AddVersion(kDeviceQV3310, 14);
  state_.AutoLocateDevices = true;
  CreateWithWindows();
  ui::frmMain& window = Window();
  window.show();
  auto* bar = window.findChild<QProgressBar*>("progressBar");
  int atClose = -1, later = -1;
  // The close is tried early in the run and the bar read again at 1500. Had the refusal blocked,
  // the bar would not have moved between the two. Both values start at -1, so callbacks that never
  // ran would fail the comparison too.
  clock_.schedule(200, [&] {
    EXPECT_FALSE(window.close());
    atClose = bar->value();
  });
  clock_.schedule(1500, [&] { later = bar->value(); });
  QTest::mouseClick(&window.slotButton(2), Qt::LeftButton);  // Update
  // The run went on and ended while the box stood open.
  EXPECT_GT(later, atClose);
  EXPECT_EQ(Shown("statusText").front()->text(), "Updated successfully");
  // Still open after the update has ended, as nobody has answered it; accept then dismisses it.
  const auto boxes = window.findChildren<QMessageBox*>("closeRefusal");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0]->isVisible());
  boxes[0]->accept();
}

// An error is logged so that the shut-down has something to announce. The prompts then close the
// window from inside that announcement, at a point where a refusal would leave it standing.
TEST_F(ControllerWindowTest, CloseGoesAheadDuringShutDown) {
  ClosingPrompts prompts;
  clsQVUpdate& controller = CreateWithWindows(&prompts);
  // The window exists only once the controller has been created, so it is handed to the prompts
  // afterwards.
  prompts.window = &Window();
  Window().show();
  controller.Errors().A_InsertErrorInstance("Something failed", now_);
  Release();
  EXPECT_TRUE(prompts.closed);
}

}  // namespace
}  // namespace qv::test
