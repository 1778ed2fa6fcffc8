// The main window on the offscreen platform with the program's artwork (or none), fake units and
// a record of the events it raises.
#pragma once

#include <QLabel>
#include <memory>
#include <string>
#include <vector>

#include "app_state.h"
#include "device_types.h"
#include "fake_unit.h"
#include "frm_main.h"
#include "frm_unit_graphics.h"
#include "prompts.h"
#include "temp_dir.h"
#include "views.h"

namespace qv::test {

// Writes down each click as a short string in the order it arrives, so a test can compare the
// whole sequence at once. Events about a unit add its serial number, as in "UnitInfo 331000412".
class RecordedEvents final : public MainFormEvents, public FirstTimeHelpEvents {
 public:
  void BtnCancelClick() override { raised.push_back("Cancel"); }
  void BtnCheckWebClick() override { raised.push_back("CheckWeb"); }
  void BtnUpdateUnitsClick() override { raised.push_back("UpdateUnits"); }
  void BtnLocalUnitsClick() override { raised.push_back("LocalUnits"); }
  void BtnOptionsClick() override { raised.push_back("Options"); }
  void BtnOKClick() override { raised.push_back("OK"); }
  // The event is recorded whatever the answer is. Since cancelExit starts as true, an exit is
  // refused unless the test clears it.
  void BtnExitClick(bool& cancel) override {
    raised.push_back("Exit");
    cancel = cancelExit;
  }
  void BtnMoreDetailsClick() override { raised.push_back("MoreDetails"); }
  void GetNewerVersionClick() override { raised.push_back("NewerVersion"); }
  void BtnUnitInfoClick(const DevicePtr& unit) override {
    raised.push_back("UnitInfo " + unit->propSerialNumber());
  }
  void BntSelectFirmwareClick(const DevicePtr& unit) override {
    raised.push_back("SelectFirmware " + unit->propSerialNumber());
  }
  void BtnSelectForUpdateClick(const DevicePtr& unit) override {
    raised.push_back("SelectForUpdate " + unit->propSerialNumber());
  }
  void BtnManualDeviceLocateClick() override { raised.push_back("ManualLocate"); }
  void BtnHelpClick() override { raised.push_back("Help"); }
  bool IsShuttingDown() const override { return shuttingDown; }
  bool shuttingDown = false;

  std::vector<std::string> raised;
  bool cancelExit = true;
};

// Gives each test its own state, prompts and event record. The main window is built when a test
// calls Open, which leaves time to change the artwork or the state first.
class WindowTest : public AppFoldersTest {
 protected:
  // The artwork as built beside the program; withoutArtwork leaves the Graphics folder empty.
  void UseArtwork(bool withArtwork = true) {
    // The first root stays in the temporary folder in both cases, so user data is kept apart from
    // the program's own folder.
    SetFolderRoots(
        {temp_.str() + "/local", withArtwork ? QV_PROGRAM_DIR : temp_.str() + "/install"});
  }
  // The base class goes first because its set-up comes before the folder roots are replaced here.
  void SetUp() override {
    AppFoldersTest::SetUp();
    UseArtwork();
  }
  // The window was given a plain pointer to the graphics, so it must go before them; the base
  // class cleans up last.
  void TearDown() override {
    window_.reset();
    graphics_.reset();
    AppFoldersTest::TearDown();
  }
  // Builds the window without showing it.
  ui::frmMain& Open() {
    graphics_ = std::make_unique<ui::frmUnitGraphics>();
    window_ = std::make_unique<ui::frmMain>(events_, state_, graphics_.get());
    return *window_;
  }
  static std::shared_ptr<FakeUnit> Unit(int32_t type, const std::string& serial,
                                        int32_t status = 1) {
    auto unit = std::make_shared<FakeUnit>();
    unit->type = type;
    unit->description = DeviceTypeDescription(type);
    unit->serial = serial;
    unit->status = status;
    return unit;
  }
  // Finds widgets by object name and returns the visible ones from top to bottom, so the index
  // follows the order on screen. isVisibleTo asks whether a widget would show if the window did,
  // which works even while the window is hidden.
  template <typename T = QLabel>
  std::vector<T*> Shown(const char* name) const {
    std::vector<T*> shown;
    for (T* w : window_->findChildren<T*>(name)) {
      if (w->isVisibleTo(window_.get())) shown.push_back(w);
    }
    // Positions are mapped to the window first, because y() alone is relative to each widget's own
    // parent.
    std::sort(shown.begin(), shown.end(), [this](T* a, T* b) {
      return a->mapTo(window_.get(), QPoint()).y() < b->mapTo(window_.get(), QPoint()).y();
    });
    return shown;
  }
  // Also finds hidden labels. The name must exist, as the result is dereferenced at once.
  QLabel& Child(const char* name) const { return *window_->findChild<QLabel*>(name); }

  AppState state_;
  ScriptedPrompts prompts_;
  RecordedEvents events_;
  // Declared before window_, so the graphics also outlive the window when members are destroyed.
  std::unique_ptr<ui::frmUnitGraphics> graphics_;
  std::unique_ptr<ui::frmMain> window_;
};

}  // namespace qv::test
