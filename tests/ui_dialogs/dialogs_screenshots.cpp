// Pictures of the error log window and the dialogs for the README, with realistic content. Run
// under Xvfb (xvfb-run); writes PNG files to the folder given as its argument.
#include <QComboBox>
#include <QLineEdit>
#include <cstdio>

#include "app_state.h"
#include "device_types.h"
#include "fake_unit.h"
#include "frm_error_display.h"
#include "frm_history.h"
#include "frm_manual_unit_locate.h"
#include "frm_new_version_info.h"
#include "frm_options.h"
#include "frm_unit_graphics.h"
#include "frm_unit_info.h"
#include "frm_version_select.h"
#include "prompts.h"
#include "screenshot_session.h"
#include "version_package.h"

namespace {

using qv::test::FakeUnit;

// One object plays the options events, the locate events and the desktop. Its handlers do nothing,
// and the two open calls report success without opening anything.
class NoEvents final : public qv::OptionsEvents, public qv::ManualLocateEvents, public qv::Desktop {
 public:
  void BtnShowErrorLogClick() override {}
  void BtnManageDBClick() override {}
  void LocateDeviceClick(int32_t, const std::string&) override {}
  qv::OpenResult OpenDocument(const std::string&) override { return qv::OpenResult::Success; }
  qv::OpenResult OpenUrl(const std::string&) override { return qv::OpenResult::Success; }
};

// Starts from the typical package for the type and replaces the fields a list would show, then has
// the version made in the given folder. The callers give each version a folder of its own.
std::shared_ptr<qv::clsFirmVersion> Version(const std::string& folder, int32_t type, int32_t image,
                                            const std::string& release,
                                            const std::string& display) {
  auto contents = qv::test::TypicalPackage(type);
  contents.image = image;
  contents.release = release;
  contents.display = display;
  return qv::test::MakeVersion(folder, contents);
}

// Fills the log with five entries in time order. A_InsertErrorInstance returns the handle that the
// detail messages are then attached to, so an entry has to be inserted before its details. Long
// and short texts are mixed to show how the window copes with both.
void FillLog(qv::ErrorLog& log) {
  const auto at = [](int minutes) {
    // Counts from a fixed moment instead of the current time, so the entries keep the same times
    // from run to run; at(7) is 420 seconds after the base.
    return std::chrono::system_clock::from_time_t(1173103407 + 60 * minutes);
  };
  auto web = log.A_InsertErrorInstance("Error while checking www.veltrane.com for software updates",
                                       at(0));
  log.A_AddErrorToInstance(web,
                           "Failed to download https://www.veltrane.com/versions.txt : 6 Host "
                           "www.veltrane.com not found");
  auto corrupt = log.A_InsertErrorInstance("2 Corrupted Firmware Versions Detected", at(1));
  log.A_AddErrorToInstance(corrupt,
                           "Detected 2 corrupted firmware versions and 5 uncorrupted firmware "
                           "versions when loading database from path "
                           "/home/anna/.local/share/Veltrane/qvUpdate/Versions");
  // The one entry with several details: a warning followed by two errors.
  auto upgrade = log.A_InsertErrorInstance(
      "Warnings/Errors encountered while upgrading QV-3310 Telephone Line Monitor (Serial # "
      "331000412)",
      at(7));
  log.A_AddErrorToInstance(upgrade,
                           "Warning: The calibration backup 10A3F00000000412.apf is older than "
                           "the unit's calibration; the unit's own calibration was kept.");
  log.A_AddErrorToInstance(
      upgrade,
      "Error: Flash setup failed - Failed to save file 3310R103B.X to flash - The unit did not "
      "answer \"FS\" within 5000 ms after 57344 of 81920 bytes had been written. Check the cable "
      "and the unit's power supply, then search for the unit again and repeat the update.");
  log.A_AddErrorToInstance(upgrade,
                           "Error: The unit was left in its bootloader; it will start its "
                           "application again once it has been updated successfully.");
  auto import = log.A_InsertErrorInstance("Error Importing Firmware Archive(s)", at(9));
  log.A_AddErrorToInstance(import,
                           "QV-4480_0001_15_Beta.zip: Unable to open archive - Not a zip archive "
                           "(19)");
  auto install = log.A_InsertErrorInstance(
      "Error while installing new firmware update QV-3360_0001_22.zip", at(12));
  log.A_AddErrorToInstance(install, "Required setup file 3360R122A.X is missing!");
  // Done after the last insert, so the position applies to the complete log.
  log.SelectPosition(3);
}

}  // namespace

int main(int argc, char** argv) {
  qv::test::ScreenshotSession session(argc, argv);
  if (!session.Ready()) return 2;
  const std::string data = session.DataFolder();
  qv::AppState state;
  // The options dialog is built from this state, so the defaults must be in place before it.
  qv::SetDefaultSettings(state);
  qv::ScriptedPrompts prompts;
  NoEvents events;
  qv::ui::frmUnitGraphics graphics;

  qv::ErrorLog log;
  // Built while the log is still empty. The same window is saved again after FillLog, which gives
  // the empty and the filled picture from one object.
  qv::ui::frmErrorDisplay errors(log);
  errors.resize(720, 160);
  session.Save(errors, "error-log-empty");
  FillLog(log);
  errors.resize(720, 420);
  session.Save(errors, "error-log");

  qv::ui::frmOptions options(state, events, prompts);
  session.Save(options, "options");
  // A click on the button with id 2 goes through the same signals as a user's click, which setting
  // the checked state alone would not do. It comes before the two fields are filled.
  options.opt_Domain->button(2)->click();
  options.txt_Domain->setText("fw.example-mirror.org/qv");
  options.txt_PublicKey->setText("RWQ821R830CMsPdws4BAINqShGDPW3ZkX4OD8afzxFTWo21YajleMeyO");
  session.Save(options, "options-other-domain");

  auto unit = std::make_shared<FakeUnit>();
  // Labels and values are matched by position, so both lists need the same length and order: the
  // first value, 331000412, belongs to "Serial Number".
  unit->labels = {"Serial Number", "Unit ID", "Bootloader Version", "Firmware Version",
                  "Device Status"};
  unit->values = {"331000412", "10A3F00000000412", "0001", "Release 10  (0.10A)",
                  "Errors detected"};
  unit->warnings = {
      "The calibration backup 10A3F00000000412.apf is older than the unit's "
      "calibration; the unit's own calibration was kept."};
  unit->errors = {
      "Flash setup failed - Failed to save file 3310R103B.X to flash - The unit did "
      "not answer \"FS\" within 5000 ms."};
  // Lets the information window fetch a product picture without knowing frmUnitGraphics. It holds
  // graphics by reference, which is fine as long as graphics outlives the windows using it; here
  // it lives until main ends.
  const auto loader = [&graphics](QLabel& control, int32_t type) {
    graphics.A_LoadProductImage(control, type, false);
  };
  {
    // The block ends the window's life before the next one is built.
    qv::ui::frmUnitInfo info(nullptr, loader);
    info.A_LoadUnitInformation(unit);
    session.Save(info, "unit-info");
  }
  {
    // A copy of the unit, so clearing the messages below leaves the original with its warnings and
    // errors.
    auto healthy = std::make_shared<FakeUnit>(*unit);
    healthy->type = 3;
    healthy->labels = unit->labels;
    healthy->values = {"336000051", "10B7C00000000051", "0003", "Release 22  (2.02A)",
                       "Up to Date"};
    healthy->warnings.clear();
    healthy->errors.clear();
    qv::ui::frmUnitInfo info(nullptr, loader);
    info.A_LoadUnitInformation(healthy);
    session.Save(info, "unit-info-no-warnings");
  }

  // Newest first, from 16 down to 12, with beta, engineering and plain releases. An empty release
  // string is used for the plain ones.
  std::vector<std::shared_ptr<qv::clsFirmVersion>> versions = {
      Version(data + "/v16b", 1, 16, "Beta", "1.06B"), Version(data + "/v14", 1, 14, "", "1.04A"),
      Version(data + "/v13", 1, 13, "", "1.03C"), Version(data + "/v12", 1, 12, "", "1.02A"),
      Version(data + "/v11e", 1, 11, "Engineering", "1.01E")};
  // Points to the same object as the second list entry, not to an equal copy.
  unit->selected = versions[1];
  {
    qv::ui::frmVersionSelect selector(prompts);
    selector.A_LoadUnitAndFirmwareDetails(unit, versions);
    session.Save(selector, "version-select");
    // The same window is loaded again with no versions, to show its empty state.
    selector.A_LoadUnitAndFirmwareDetails(unit, {});
    session.Save(selector, "version-select-none");
  }

  {
    // A station with two on-board ports and two USB serial adapters.
    const auto portPath = [](int32_t number) -> std::string {
      // Ports 1 and 2 become /dev/ttyS0 and /dev/ttyS1, ports 3 and 4 become /dev/ttyUSB0 and
      // /dev/ttyUSB1. From 5 on the path is empty.
      if (number <= 2) return "/dev/ttyS" + std::to_string(number - 1);
      if (number <= 4) return "/dev/ttyUSB" + std::to_string(number - 3);
      return "";
    };
    qv::ui::frmManualUnitLocate locate(events, portPath);
    session.Save(locate, "manual-locate-step1");
    locate.cbo_DeviceType->setCurrentIndex(1);
    // Qt sends activated just for a user's choice, not for setCurrentIndex, so it is raised by
    // hand after the index is set. The port below needs the same two steps.
    emit locate.cbo_DeviceType->activated(1);
    locate.cbo_Port->setCurrentIndex(2);
    emit locate.cbo_Port->activated(2);
    session.Save(locate, "manual-locate");
  }

  {
    std::vector<qv::AttemptRecord> attempts;
    // The first and last attempts belong to the same unit, so the history shows a failure and a
    // later success for it. Both arrays are read with the loop's index and must keep five entries.
    const char* serials[] = {"331000412", "331000413", "448000027", "336000051", "331000412"};
    const char* models[] = {"QV-3310", "QV-3310", "QV-4480", "QV-3360", "QV-3310"};
    for (int i = 0; i < 5; ++i) {
      qv::AttemptRecord r;
      r.id = std::to_string(i);
      char time[32];
      // Derives day, hour and minute from i so that the attempts run forward in time: i = 3 gives
      // day 03 at 10:13:05. The minute pattern has room for one digit of i, so it holds up to i =
      // 9. The text takes 24 characters and its end mark, within the 32 bytes.
      std::snprintf(time, sizeof time, "2024-05-0%dT%02d:1%d:05.000Z", 2 + i / 2, 7 + i, i);
      r.startTime = time;
      r.station = i % 2 ? "line-2" : "service-desk";
      r.user = i % 2 ? "mkeller" : "jnovak";
      r.model = models[i];
      r.serialNumber = serials[i];
      // Appends the last three digits of the serial number: 331000412 gives 10A3F00000000412, the
      // same ID as in the unit information above.
      r.unitId = "10A3F00000000" + std::string(serials[i]).substr(6);
      r.port = i == 3 ? "USB-SN140051" : "COM" + std::to_string(3 + i % 2);
      // The releases of the repeated unit fit together: attempt 0 goes from 12 to 10, and attempt
      // 4 starts from 10 and goes to 14.
      r.fromRelease = i == 4 ? "10" : "12";
      r.toRelease = i == 0 ? "10" : "14";
      r.status = i == 0 ? 5 : 4;
      r.statusMessage = i == 0 ? "Error(s) detected!" : "Updated successfully";
      if (i == 0) {
        r.errors = {"Error: Flash setup failed - Failed to save file 3310R103B.X to flash"};
      }
      r.calibrationBefore = "5be1";
      // The failed attempt has no calibration value afterwards; the others show the same value
      // before and after.
      r.calibrationAfter = i == 0 ? "" : "5be1";
      attempts.push_back(r);
    }
    // Ignores the filter and hands back the same five records, returning true for success. The
    // records are captured by reference and are declared before the dialog, so they outlive it.
    const qv::ui::HistoryLoader history =
        [&attempts](const qv::HistoryFilter&, std::vector<qv::AttemptRecord>& out, std::string&) {
          out = attempts;
          return true;
        };
    qv::ui::frmHistory dialog(history, {}, "All units");
    session.Save(dialog, "history");
  }

  {
    qv::ui::frmNewVersionInfo info(state, events, prompts);
    info.A_LoadInformation("/qvupdate/release-1.4.2.html", "");
    session.Save(info, "new-version-info");
  }
  // The session decides the exit code.
  return session.ExitCode();
}
