// Pictures of the program's windows for the README: every display mode of the main window with
// units in each state a row can show, the progress bar in the middle of an update, the welcome
// and the about box. Run by scripts/screenshots.sh under Xvfb; writes PNG files to the folder
// given as its argument.
#include <memory>

#include "app_state.h"
#include "device_types.h"
#include "fake_unit.h"
#include "frm_about.h"
#include "frm_first_time_help.h"
#include "frm_main.h"
#include "frm_unit_graphics.h"
#include "screenshot_session.h"
#include "version_package.h"

namespace {

using qv::test::FakeUnit;
using qv::test::RowsOf;

// Stands in for the program behind the windows: the handlers do nothing, so a picture shows just
// what main sets up. One object serves both the main window and the welcome window.
class NoEvents final : public qv::MainFormEvents, public qv::FirstTimeHelpEvents {
 public:
  void BtnCancelClick() override {}
  void BtnCheckWebClick() override {}
  void BtnUpdateUnitsClick() override {}
  void BtnLocalUnitsClick() override {}
  void BtnOptionsClick() override {}
  void BtnOKClick() override {}
  // Answers an exit request with cancel.
  void BtnExitClick(bool& cancel) override { cancel = true; }
  void BtnMoreDetailsClick() override {}
  void GetNewerVersionClick() override {}
  void BtnUnitInfoClick(const qv::DevicePtr&) override {}
  void BntSelectFirmwareClick(const qv::DevicePtr&) override {}
  void BtnSelectForUpdateClick(const qv::DevicePtr&) override {}
  void BtnManualDeviceLocateClick() override {}
  void BtnHelpClick() override {}
  bool IsShuttingDown() const override { return false; }
};

// Takes the description from the type, so a row's model name cannot disagree with its type.
std::shared_ptr<FakeUnit> Unit(int32_t type, const std::string& serial, int32_t status,
                               const std::string& text) {
  auto unit = std::make_shared<FakeUnit>();
  unit->type = type;
  unit->description = qv::DeviceTypeDescription(type);
  unit->serial = serial;
  unit->status = status;
  unit->statusText = text;
  return unit;
}

}  // namespace

int main(int argc, char** argv) {
  qv::test::ScreenshotSession session(argc, argv);
  // Leaves with code 2 before any state or window is created.
  if (!session.Ready()) return 2;
  const std::string data = session.DataFolder();
  qv::AppState state;
  NoEvents events;
  qv::ui::frmUnitGraphics graphics;
  // The window is given events, state and graphics, so it is declared after them and destroyed
  // before them.
  qv::ui::frmMain window(events, state, &graphics);

  auto production = qv::test::MakeVersion(data + "/v14", qv::test::TypicalPackage(1));
  auto contents = qv::test::TypicalPackage(2);
  // Image, release and display are chosen to agree with the text of the beta unit below, "Release
  // 15 Beta (1.05B)".
  contents.image = 15;
  contents.release = "Beta";
  contents.display = "1.05B";
  auto interim = qv::test::MakeVersion(data + "/v15b", contents);

  // Status number and text are set separately on a fake unit, so each pair has to be kept
  // consistent by hand. Serial numbers begin with the digits of the model, such as 331 for a
  // QV-3310.
  auto ready = Unit(1, "331000412", 1, "Release 103  (1.03A)");
  ready->selectedForUpdate = true;
  ready->selected = production;
  auto upToDate = Unit(1, "331000587", 2, "Up to date");
  upToDate->selected = production;
  auto updated = Unit(1, "331000733", 4, "Updated successfully");
  updated->selected = production;
  auto failed = Unit(2, "448000129", 5, "One or more errors occured");
  auto beta = Unit(2, "448000342", 1, "Release 15 Beta (1.05B)");
  beta->selectedForUpdate = true;
  beta->selected = interim;
  auto unsupported = Unit(3, "336000051", 6, "");
  // The list shares the unit objects with the variables above, so a later change to ready or beta
  // is also a change to the unit in the list.
  const qv::DeviceList devices{ready, upToDate, failed, updated, beta, unsupported};

  window.Show();
  // No display mode has been set yet; the first picture shows the mode the window starts in.
  window.prop_ProgressString("Loading Firmware Versions...");
  session.Save(window, "mode0-initialising");
  window.prop_DisplayMode(qv::DisplayCheckingWeb);
  window.prop_ProgressString("Checking for Web Updates");
  session.Save(window, "mode1-checking-web");
  window.prop_DisplayMode(qv::DisplaySearching);
  window.prop_ProgressString("Searching COM3...");
  session.Save(window, "mode2-searching");
  window.prop_DisplayMode(qv::DisplayDeviceList);
  // Taken before any units are linked, which is what makes this the picture of an empty list.
  session.Save(window, "mode3-no-devices");
  window.A_LinkDevicesToDisplay(RowsOf(devices));
  window.prop_NewVersionMessage(
      "A newer version of this utility is available - click here for details");
  session.Save(window, "mode3-device-list");
  window.prop_DisplayMode(qv::DisplayUpdating);
  window.A_SelectDeviceForUpdate(ready);
  // The status is changed on the unit itself, then A_UpdateUnitDisplay is called with the same
  // units to bring the rows up to date.
  ready->status = 3;
  window.A_UpdateUnitDisplay(RowsOf(devices));
  window.A_DeviceUpdateStatus("Updating QV-3310 Telephone Line Monitor (Serial # 331000412)",
                              "Writing application file 2 of 3 to flash", 42.4f);
  session.Save(window, "mode4-updating");
  // A parallel run: every selected unit with its own bar over its row.
  beta->status = 3;
  window.A_UpdateUnitDisplay(RowsOf(devices));
  // Progress is given per unit here, unlike A_DeviceUpdateStatus above, which takes no unit.
  // Different values, 42.4 and 12.0, make the two bars easy to tell apart.
  window.A_DeviceRowStatus(ready, "Updating", "Writing application file 2 of 3 to flash", 42.4f);
  window.A_DeviceRowStatus(beta, "Updating", "Sending boot code", 12.0f);
  session.Save(window, "mode4-parallel");
  window.prop_DisplayMode(qv::DisplayError);
  window.A_SetErrorDisplayMessage(
      "Error Importing Firmware Archive(s)",
      "Failed to import QV-4480_0001_15_Beta.zip - the archive could not be opened (Not a zip "
      "archive). Click 'Details' to see the error log.");
  session.Save(window, "mode5-error");

  qv::ui::frmFirstTimeHelp welcome(events);
  session.Save(welcome, "welcome");
  qv::ui::frmAbout about;
  session.Save(about, "about");
  // The units and their list are declared after the window and so are destroyed before it; the
  // rows are taken off the display while the units still exist.
  window.A_RemoveAllDevicesFromDisplay();
  return session.ExitCode();
}
