/*
 * Follows a controller from its creation to its shutdown: what it loads, asks, reports and records
 * at start, how its buttons and indexed members behave while it lives, and what it writes and
 * releases at the end. A test first prepares state_, version folders, simulated units and scripted
 * answers, because Create() already acts on them. It then checks the message boxes, the recorded
 * events, the dialog counters and the files on disk. Where start-up boxes or events would blur a
 * later check, prompts_ or recorded_ is reset in between.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>

#include "app_folders.h"
#include "controller_bed.h"
#include "firm_version.h"
#include "version_db.h"

namespace qv::test {
namespace {

using sim::Model;

class Lifecycle : public ControllerBed {
 protected:
  std::string ErrorsPath() const { return GetAppFolder(AppFolderErrorLog) + "/errors.txt"; }
};

TEST_F(Lifecycle, QuietStartShowsTheDeviceListWithAnEmptyDatabase) {
  Create();
  EXPECT_EQ(recorded_.Modes(), (std::vector<DisplayMode>{DisplayInitialising, DisplayDeviceList}));
  EXPECT_EQ(recorded_.Progress().front(), "Loading Firmware Versions...");
  // An empty database is a warning to the user and does not keep start-up from reaching the device
  // list.
  EXPECT_EQ(BoxTitles(), std::vector<std::string>{"No Firmware Versions Found"});
  EXPECT_EQ(BoxTexts()[0],
            "Warning: No valid firmware versions were detected when loading the database from "
            "disk\r\nYou should click 'Get Updates' on the main window to automatically download "
            "the latest software");
  ASSERT_FALSE(dialogs_.managerLinks.empty());
  // The manager window works on the controller's own database, so its last link has to be the one
  // of the living controller.
  EXPECT_EQ(dialogs_.managerLinks.back(), &controller_->VersionDB());
  EXPECT_EQ(dialogs_.welcomeShown, 0);
}

TEST_F(Lifecycle, RedirectQuestion) {
  AddVersion(1, 103);
  const std::string other = temp_.str() + "/other";
  // The two databases hold different versions, 103 in the default folder and 104 in the other, and
  // neither is empty.
  AddVersion(1, 104, "", "", other);
  state_.VersionDBOverride = other;
  for (MsgAnswer answer : {MsgAnswer::Yes, MsgAnswer::No}) {
    ScriptedPrompts fresh({answer});
    prompts_ = fresh;
    auto& c = Create();
    ASSERT_FALSE(prompts_.boxes().empty());
    EXPECT_EQ(prompts_.boxes()[0].title, "Version Database Redirect Confirmation");
    EXPECT_EQ(prompts_.boxes()[0].text,
              "WARNING: The version database is being re-directed to " + other +
                  "! Do you want to continue? \r\nAnswer 'Yes' to continue loading this "
                  "database, click 'No' to continue with the default path");
    // Yes keeps the override and No falls back to the default folder; the root path shows which
    // database was loaded.
    EXPECT_EQ(c.VersionDB().propRootPath(),
              answer == MsgAnswer::Yes ? other : GetAppFolder(AppFolderVersions));
    // Each answer needs a start of its own, so the controller goes before the loop creates the
    // next one.
    Release();
  }
}

TEST_F(Lifecycle, CorruptVersionsAreReportedAndLogged) {
  AddVersion(1, 103);
  AddVersion(1, 104);
  // A version without its BOOT.X counts as corrupted. Version 103 stays whole, which gives the 1
  // corrupted and 1 uncorrupted in the logged message.
  std::filesystem::remove(GetAppFolder(AppFolderVersions) + "/QV-3310/0001/104/BOOT.X");
  auto& c = Create();
  EXPECT_EQ(BoxTitles(), std::vector<std::string>{"Corrupted Firmware Database"});
  EXPECT_EQ(BoxTexts()[0],
            "1 corrupted firmware versions were detected when loading the database from "
            "disk\r\nYou may run the 'Firmware Database Manager' from the Options window to "
            "determine the nature of the error and possibly delete this version");
  ASSERT_EQ(c.Errors().prop_NumErrors(), 1);
  LogTime time{};
  int32_t count = 0;
  EXPECT_EQ(c.Errors().A_GetErrorInfo(1, time, count), "1 Corrupted Firmware Versions Detected");
  // The entry carries the time of the test's clock, so it can be compared exactly.
  EXPECT_EQ(time, now_);
  EXPECT_EQ(c.Errors().A_GetErrorMsgs(1, 1),
            "Detected 1 corrupted firmware versions and 1 uncorrupted firmware versions when "
            "loading database from path " +
                GetAppFolder(AppFolderVersions));
}

TEST_F(Lifecycle, WelcomeOnANewVersion) {
  state_.AppVersionChanged = true;
  Create();
  EXPECT_EQ(dialogs_.welcomeShown, 1);
}

TEST_F(Lifecycle, WebCheckAtStartFollowsTheSetting) {
  struct Case {
    int32_t setting;
    MsgAnswer answer;
    bool asked, checked;
  };
  // With a version present the empty-database warning stays away, and the web question, if it is
  // asked, is the first box.
  AddVersion(1, 103);
  // Setting 0 checks without asking, 1 asks and follows the answer, and 2 neither asks nor checks.
  // The Yes in the rows for 0 and 2 is there to show that it plays no part.
  for (const Case& k : std::vector<Case>{{0, MsgAnswer::Yes, false, true},
                                         {1, MsgAnswer::Yes, true, true},
                                         {1, MsgAnswer::No, true, false},
                                         {2, MsgAnswer::Yes, false, false}}) {
    SCOPED_TRACE(k.setting);
    state_.AutoWebUpdate = k.setting;
    prompts_ = ScriptedPrompts({k.answer});
    // The counts below are per start, so the events of the previous row have to go.
    recorded_.Clear();
    Create();
    const bool asked = !prompts_.boxes().empty() &&
                       prompts_.boxes()[0].title == "Confirm Checking Web for Updates";
    EXPECT_EQ(asked, k.asked);
    if (asked) {
      EXPECT_EQ(prompts_.boxes()[0].text,
                "Do you want to contact the Veltrane Instruments website to check for newer "
                "software versions?");
      // This line appears as soon as the question is asked, even when the answer is No; only the
      // line about contacting the site proves a check.
      EXPECT_EQ(std::ranges::count(recorded_.Progress(), "Checking for Web Updates"), 1);
    }
    EXPECT_EQ(std::ranges::count(recorded_.Progress(), "Contacting www.veltrane.com ...."),
              k.checked ? 1 : 0);
    Release();
  }
}

TEST_F(Lifecycle, AutomaticSearchAndUpdateAtStart) {
  state_.AutoLocateDevices = true;
  state_.AutoUpdate = true;
  AddVersion(1, 103);
  AttachCom(4, Unit(Model::QV3310, 1));
  auto& c = Create();
  ASSERT_EQ(c.prop_NumDevices(), 1);
  std::string message;
  // Nothing in the test calls a search or an update. The two switches make Create() do both, so
  // the unit is already listed and has moved on from status 1, which a search alone leaves it
  // with.
  EXPECT_EQ(c.Devices()[0]->propDeviceStatus(message), 4);
  EXPECT_EQ(recorded_.Modes().back(), DisplayDeviceList);
}

TEST_F(Lifecycle, AutomationModeAsksNothingAndRunsNothing) {
  // The settings below would each bring up a window, a question or work on a device in a normal
  // start. Automation mode has to suppress them all, and only the first-run copy still takes
  // place.
  state_.AutomationMode = true;
  state_.AppVersionChanged = true;
  state_.PortedAppData = false;
  state_.AutoLocateDevices = true;
  state_.AutoUpdate = true;
  state_.AutoWebUpdate = 0;
  state_.VersionDBOverride = temp_.str();
  AttachCom(1, Unit(Model::QV3310, 1));
  AddVersion(1, 103);
  // Damages the only version; in a normal start this leads to a box and a log entry.
  std::filesystem::remove(GetAppFolder(AppFolderVersions) + "/QV-3310/0001/103/BOOT.X");
  auto& c = Create();
  EXPECT_TRUE(prompts_.boxes().empty());
  EXPECT_EQ(c.Errors().prop_NumErrors(), 0);
  EXPECT_EQ(dialogs_.welcomeShown, 0);
  EXPECT_EQ(c.prop_NumDevices(), 0);
  // The unit is attached but must not receive a single command, which proves that no search
  // touched the port.
  EXPECT_TRUE(units_[0]->commands().empty());
  EXPECT_EQ(recorded_.Modes(), (std::vector<DisplayMode>{DisplayInitialising, DisplayDeviceList}));
  EXPECT_TRUE(state_.PortedAppData);  // the first-run port ran
}

TEST_F(Lifecycle, DatabaseLoadFailureIsReportedAlsoInAutomationMode) {
  state_.AutomationMode = true;
  // Without its folder the database cannot be loaded at all. Unlike a corrupted version, this is
  // reported even in automation mode, with a single box.
  std::filesystem::remove_all(GetAppFolder(AppFolderVersions));
  auto& c = Create();
  ASSERT_EQ(prompts_.boxes().size(), 1u);
  EXPECT_EQ(prompts_.boxes()[0].title, "Error loading firmware version database");
  EXPECT_TRUE(prompts_.boxes()[0].text.starts_with("Error loading firmware version database: "));
  EXPECT_EQ(c.prop_NumDevices(), 0);
}

TEST_F(Lifecycle, TeardownWritesErrorsAndReleasesTheDevices) {
  AddVersion(1, 103);
  AttachCom(1, Unit(Model::QV3310, 1));
  // The errors file is written in local time, so the zone is fixed to make the expected text the
  // same on every machine.
  setenv("TZ", "UTC", 1);
  tzset();
  auto& c = Create();
  c.A_SearchForConnectedDevices("COM1");
  // A copy of the list keeps the devices alive after the controller is gone, so that their
  // released selection can still be checked.
  const DeviceList devices = c.Devices();
  ASSERT_NE(devices[0]->AGetSelectedFirmware(), nullptr);
  c.Errors().A_AddErrorToInstance(c.Errors().A_InsertErrorInstance("Problem", now_), "detail");
  // An earlier, longer file leaves nothing behind.
  temp_.write("local/Veltrane/qvUpdate/errors.txt", std::string(500, 'x'));
  // From here on only the events of the teardown are recorded, which lets the checks below compare
  // whole lists.
  recorded_.Clear();
  bool shuttingDown = false;
  // Taken before the release, for the handler below to ask the window's events while the teardown
  // is still running.
  MainFormEvents& raised = Main().events;
  recorded_.On<events::ProgressChanged>(
      [&](const events::ProgressChanged&) { shuttingDown = raised.IsShuttingDown(); });
  Release();
  unsetenv("TZ");
  tzset();
  EXPECT_EQ(ReadFile(ErrorsPath()), "Mar-05-2007 14:03:27 - Problem\r\n\tdetail\r\n");
  ASSERT_EQ(prompts_.boxes().size(), 1u);
  EXPECT_EQ(prompts_.boxes()[0].text,
            "One or more errors were detected during program execution and have been written "
            "to " +
                ErrorsPath());
  // The teardown has to drop the firmware selection, or a device that outlives the controller
  // would keep pointing to it.
  EXPECT_EQ(devices[0]->AGetSelectedFirmware(), nullptr);
  // Fixes the order of the teardown: the mode changes first, then the progress text, then the
  // current unit goes to 0, and the devices are cleared last.
  EXPECT_TRUE((recorded_.Are<events::ModeChanged, events::ProgressChanged,
                             events::CurrentUnitChanged, events::DevicesCleared>()));
  EXPECT_EQ(recorded_.Modes(), std::vector<DisplayMode>{DisplayInitialising});
  EXPECT_EQ(recorded_.Progress(), std::vector<std::string>{"Shutting down..."});
  EXPECT_EQ(recorded_.CurrentUnits(), std::vector<int>{0});
  EXPECT_TRUE(shuttingDown);  // the window may then be closed in any mode
}

TEST_F(Lifecycle, TeardownWithoutErrorsOrUnwritableLogSaysNothing) {
  Create();
  Release();
  // With an empty log no file is created.
  EXPECT_FALSE(std::filesystem::exists(ErrorsPath()));
  prompts_ = ScriptedPrompts();
  auto& c = Create();
  // Drops the boxes of the start, so that the last check sees only what the shutdown shows.
  prompts_ = ScriptedPrompts();
  c.Errors().A_InsertErrorInstance("Problem", now_);
  // A directory in the place of the file makes opening it for writing fail whatever the user's
  // rights are. The box that names the written file must then stay away.
  std::filesystem::create_directory(ErrorsPath());  // cannot be written
  c.ShutDown();
  EXPECT_TRUE(prompts_.boxes().empty());
}

TEST_F(Lifecycle, ExitAsksForConfirmation) {
  int ended = 0;
  // Built by hand because endProgram has to be replaced: here it only counts, so the test goes on
  // after the exit.
  ControllerEnvironment env =
      MakeControllerEnvironment(state_, prompts_, clock_, ports_, nullptr, nullptr);
  env.endProgram = [&ended] { ++ended; };
  clsQVUpdate c(env);
  // Queued after the constructor, so that questions at start cannot use them up: the first click
  // gets No, the second Yes.
  prompts_.queue(MsgAnswer::No);
  prompts_.queue(MsgAnswer::Yes);
  bool cancel = false;
  c.BtnExitClick(cancel);
  // A cancel of true tells the caller to stay open; endProgram runs only when it stays false.
  EXPECT_TRUE(cancel);
  EXPECT_EQ(ended, 0);
  EXPECT_EQ(prompts_.boxes().back().title, "Confirm Program Exit");
  EXPECT_EQ(prompts_.boxes().back().text, "Are you sure you want to quit?");
  cancel = false;
  c.BtnExitClick(cancel);
  EXPECT_FALSE(cancel);
  EXPECT_EQ(ended, 1);
}

TEST_F(Lifecycle, SelectionBoxByStatus) {
  AddVersion(1, 103);
  AttachCom(1, Unit(Model::QV3310, 1));
  sim::InstrumentConfig broken = Unit(Model::QV3310, 2);
  // This unit ID puts the second unit into status 5, which cannot be updated.
  broken.unitId = "99";
  AttachCom(2, broken);
  auto& c = Create();
  c.A_SearchForConnectedDevices("COM1,COM2");
  ASSERT_EQ(c.prop_NumDevices(), 2);
  prompts_ = ScriptedPrompts();
  const auto& ready = c.Devices()[0];
  const auto& failed = c.Devices()[1];
  std::string message;
  ASSERT_EQ(ready->propDeviceStatus(message), 1);
  ASSERT_EQ(failed->propDeviceStatus(message), 5);
  // The search has already selected the ready unit, so the first click takes the selection away
  // and the second brings it back.
  c.BtnSelectForUpdateClick(ready);
  EXPECT_FALSE(ready->propSelectedForUpdate());
  c.BtnSelectForUpdateClick(ready);
  EXPECT_TRUE(ready->propSelectedForUpdate());
  // A click on the failed unit is answered with a box and leaves it unselected, instead of
  // toggling it.
  c.BtnSelectForUpdateClick(failed);
  ASSERT_EQ(prompts_.boxes().size(), 1u);
  EXPECT_EQ(prompts_.boxes()[0].text,
            "One or more errors have occured which prevents this unit from being updated!");
  EXPECT_FALSE(failed->propSelectedForUpdate());
  c.BntSelectFirmwareClick(failed);
  EXPECT_EQ(prompts_.boxes().back().title, "Cannot select firmware");
}

TEST_F(Lifecycle, PublicMembersCheckTheirIndex) {
  auto& c = Create();
  std::string error, source;
  // Filled beforehand to show that a refused call empties the lists, whereas the serial number
  // below is left as it was.
  std::vector<std::string> files{"x"}, warnings{"w"}, errors{"e"};
  // Device numbers start at 1. With no device listed, both 0 and 1 are out of range and are
  // refused without a crash.
  EXPECT_FALSE(c.A_GetSelectedFirmwareSetupFileInfo(0, source, files, error));
  EXPECT_EQ(error, "Index out of bounds");
  EXPECT_TRUE(files.empty());
  int32_t release = 7;
  std::string type, display;
  error.clear();
  EXPECT_FALSE(c.A_GetDeviceVersionInfo(1, release, type, display, error));
  EXPECT_EQ(error, "Index out of bounds");
  std::string serial = "kept";
  EXPECT_FALSE(c.A_GetDeviceInfo(0, nullptr, &serial));
  EXPECT_EQ(serial, "kept");
  EXPECT_FALSE(c.prop_IsSelectedForUpgrade(0));
  // Setting the flag of a device that does not exist is silently ignored.
  c.prop_IsSelectedForUpgrade(1, true);
  EXPECT_FALSE(c.A_GetDeviceErrorsAndWarnings(1, warnings, errors));
  EXPECT_TRUE(warnings.empty());
  EXPECT_TRUE(errors.empty());
}

TEST_F(Lifecycle, DeviceInfoAndSetupFiles) {
  AddVersion(1, 103);
  AttachCom(1, Unit(Model::QV3310, 1));
  auto& c = Create();
  c.A_SearchForConnectedDevices("COM1");
  std::string type, serial, unitId, idCode;
  bool hasErrors = true, upToDate = true;
  // Number 1 is the first device, the one at index 0 of Devices().
  ASSERT_TRUE(c.A_GetDeviceInfo(1, &type, &serial, &unitId, &idCode, &hasErrors, &upToDate));
  EXPECT_EQ(type, "QV-3310");
  EXPECT_EQ(serial, "SN1001");
  EXPECT_EQ(unitId, "10A3F00000000001");
  EXPECT_EQ(idCode, "0001");
  EXPECT_FALSE(hasErrors);
  EXPECT_FALSE(upToDate);

  std::string source, error;
  std::vector<std::string> files;
  ASSERT_TRUE(c.A_GetSelectedFirmwareSetupFileInfo(1, source, files, error)) << error;
  EXPECT_EQ(source, GetAppFolder(AppFolderVersions) + "/QV-3310/0001/103");
  ASSERT_FALSE(files.empty());
  for (const auto& f : files) {
    // Each entry has three parts separated by bars: a name, a whole number and a time in the form
    // Mar-05-2007 14:03:27.
    EXPECT_TRUE(std::regex_match(
        f, std::regex(R"([^|]+ \| \d+ \| [A-Z][a-z]{2}-\d\d-\d{4} \d\d:\d\d:\d\d)")))
        << f;
  }

  // A null version removes the selection. The call below then fails with its own message, not with
  // the one for a bad index, and empties files again.
  c.Devices()[0]->ASetFirmwareForUpgrade(nullptr, false);
  files = {"x"};
  EXPECT_FALSE(c.A_GetSelectedFirmwareSetupFileInfo(1, source, files, error));
  EXPECT_EQ(error, "No Firmware selected for this device");
  EXPECT_TRUE(files.empty());
}

TEST_F(Lifecycle, HelpFileFailures) {
  struct Case {
    OpenResult result;
    std::string title;
  };
  auto& c = Create();
  const std::string path = GetAppFolder(AppFolderHelp) + "/QV Update Help.pdf";
  for (const Case& k : std::vector<Case>{{OpenResult::Success, ""},
                                         {OpenResult::NotFound, "Help File Not Found"},
                                         {OpenResult::AccessDenied, "Access Denied"},
                                         {OpenResult::NoAssociation, "Error opening PDF File"},
                                         {OpenResult::OtherFailure, "Error opening PDF File"}}) {
    prompts_ = ScriptedPrompts();
    desktop_.result = k.result;
    c.BtnHelpClick();
    // The same path is tried whatever the result will be; only the box afterwards depends on it.
    EXPECT_EQ(desktop_.opened.back(), path);
    if (k.title.empty()) {
      EXPECT_TRUE(prompts_.boxes().empty());
    } else {
      ASSERT_EQ(prompts_.boxes().size(), 1u);
      EXPECT_EQ(prompts_.boxes()[0].title, k.title);
      // The box has to name the file, so that the user can look for it.
      EXPECT_NE(prompts_.boxes()[0].text.find(path), std::string::npos);
    }
  }
}

TEST_F(Lifecycle, WindowEventsReachTheirWindows) {
  auto& c = Create();
  c.BtnMoreDetailsClick();
  c.BtnOptionsClick();
  c.BtnShowErrorLogClick();
  c.BtnManageDBClick();
  // The buttons for more details and for the error log both lead to the same window, hence two.
  EXPECT_EQ(dialogs_.errorLogShown, 2);
  EXPECT_EQ(dialogs_.optionsShown, 1);
  EXPECT_EQ(dialogs_.optionsHidden, 2);
  EXPECT_EQ(dialogs_.managerShown, 1);

  prompts_ = ScriptedPrompts();
  // The folder does not exist, so the redirect is refused with a box that has an empty title.
  c.RedirectRequest(temp_.str() + "/missing");
  ASSERT_EQ(prompts_.boxes().size(), 1u);
  EXPECT_TRUE(prompts_.boxes()[0].text.starts_with("Error re-directing root directory! "));
  EXPECT_EQ(prompts_.boxes()[0].title, "");

  c.GetNewerVersionClick();
  EXPECT_EQ(prompts_.boxes().back().title, "Error with download URL");
  EXPECT_EQ(prompts_.boxes().back().text,
            "This application has been unable to extract the proper URL for the new software. "
            "Please visit www.veltrane.com!");
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

TEST_F(Lifecycle, MainCreatesTheControllerAndEndProgramSavesTheSettings) {
  // A fresh state, not the one of the fixture, so that what it holds afterwards comes from Main
  // and its arguments.
  AppState state;
  ControllerEnvironment env =
      MakeControllerEnvironment(state, prompts_, clock_, ports_, nullptr, &views_);
  env.observers = {&recorded_};
  // Declines every question without a scripted answer, among them the one about the redirect.
  prompts_.setDefaultAnswer(MsgAnswer::No);
  // Written with its namespace because the fixture has a Main() of its own, which a plain call
  // would find first.
  auto controller = qv::Main({"-Version=" + temp_.str() + "/db"}, false, env);
  ASSERT_NE(controller, nullptr);
  EXPECT_EQ(state.VersionDBOverride, temp_.str() + "/db");
  EXPECT_EQ(prompts_.boxes()[0].title, "Version Database Redirect Confirmation");
  EXPECT_EQ(dialogs_.welcomeShown, 1);  // no settings.dat: a first start
  EXPECT_EQ(std::ranges::count(recorded_.Modes(), DisplaySearching), 1);  // the automatic search
  // Ends the controller, empties the caller's pointer and saves the state; the settings file is
  // read only after this.
  EndProgram(controller, state);
  EXPECT_EQ(controller, nullptr);
  const std::string settings = ReadFile(GetAppFolder(AppFolderSettings) + "/settings.dat");
  EXPECT_NE(settings.find("PortedAppData=True\r\n"), std::string::npos) << settings;

  AppState automation;
  // The environment holds a pointer to the state, so the second start can be given a clean one
  // without building the environment again.
  env.state = &automation;
  // With true as its second argument Main switches to automation mode and returns no controller,
  // so there is nothing to end here.
  EXPECT_EQ(qv::Main({}, true, env), nullptr);
  EXPECT_TRUE(automation.AutomationMode);
}

}  // namespace
}  // namespace qv::test
