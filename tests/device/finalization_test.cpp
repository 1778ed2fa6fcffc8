/*
 * Runs finalization scripts as part of complete upgrades of an emulated unit and checks what they
 * leave behind: errors, warnings, status, commands received and progress reports. The unit's
 * program run times and altered answers are fixed before it is identified, then a version package
 * with the script is set and the upgrade started. The script is carried out inside AUpgradeUnit,
 * so its results are read afterwards from the unit's information and from the texts the controller
 * object collected.
 */
#include <gtest/gtest.h>

#include "emulated_unit.h"
#include "version_package.h"

namespace qv::test {
namespace {

using sim::Model;

class NoCancel final : public UpgradeController {
 public:
  // Other stages of the upgrade report through the same call, so the title picks out the
  // finalization. Returning false lets the upgrade go on.
  bool A_ReportUpgradeProgress(const std::string& title, const std::string& operation,
                               float) override {
    if (title == "Finalizing setup") operations.push_back(operation);
    return false;
  }
  std::vector<std::string> operations;
};

class Finalization : public EmulatedUnitTest {};

TEST_F(Finalization, Statements) {
  // Programs are keyed by their number and answers by the exact command. An empty answer means
  // that the unit stays silent, which leads to the time-out text.
  struct Case {
    const char* name;
    Model model;
    std::string script;
    std::map<int32_t, sim::ProgramBehaviour> programs;
    std::map<std::string, std::string> answers;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    std::vector<std::string> heard;
  } cases[] = {
      {"program with its number alone",
       Model::QV3310,
       "PROG%4\r\n",
       {{4, {300, 0, false}}},
       {},
       {},
       {},
       {"PS1F4", "?VN103"}},
      {"program on another processor",
       Model::QV3310,
       "prog% 6 % 2 % 800\r\n",
       {},
       {},
       {},
       {},
       {"PS1F6", "?VN203"}},
      {"program still running at its time-out",
       Model::QV3310,
       "PROG%4%1%5000\r\n",
       {{4, {6000, 0, false}}},
       {},
       {"Unable to finalize device - Timeout while waiting for VTP 1 to complete program 4 during "
        "finalization"},
       {},
       {}},
      {"program ending in an error state",
       Model::QV3310,
       "PROG%4%1%5000\r\n",
       {{4, {100, 7, false}}},
       {},
       {"Unable to finalize device - VTP 1 encountered error 7 during finalization"},
       {},
       {}},
      {"state that is no number counts as finished",
       Model::QV3310,
       "PROG%4%1%5000\r\n",
       {{4, {0, 0, true}}},
       {{"?VN103", "done"}},
       {},
       {},
       {}},
      {"program refused",
       Model::QV3310,
       "PROG%4\r\n",
       {},
       {{"PS1F4", "ERR"}},
       {"Unable to finalize device - Error executing PROG statement during finalization - Sent "
        "command PS1F4 and expected OK but got ERR"},
       {},
       {}},
      {"command with the wrong answer",
       Model::QV3310,
       "COMMAND%>HN16=0%YES\r\nWAIT%10\r\n",
       {},
       {},
       {"Unable to finalize device - Error executing COMMAND statement during finalization - "
        "Sent command >HN16=0 and expected YES but got OK"},
       {},
       {}},
      {"command without an expected answer",
       Model::QV3310,
       "COMMAND%?HN16\r\n",
       {},
       {},
       {},
       {},
       {"?HN16"}},
      {"command never answered",
       Model::QV3310,
       "COMMAND%?HN16\r\n",
       {},
       {{"?HN16", ""}},
       {"Unable to finalize device - Error executing COMMAND statement during finalization - "
        "Timeout waiting for response from ?HN16"},
       {},
       {}},
      {"unknown word on a QV-3310",
       Model::QV3310,
       "BEEP%3\r\nno percent sign\r\n",
       {},
       {},
       {},
       {},
       {}},
      {"unknown word on a QV-4480",
       Model::QV4480,
       "BEEP%3\r\nno percent sign\r\nBUZZ%%\r\n",
       {},
       {},
       {},
       {"The FINALIZE script line BEEP%3 is not understood",
        "The FINALIZE script line BUZZ%% is not understood"},
       {}},
  };
  // A PROG line gives the program, the processor and a time limit, with processor 1 as the
  // default. "prog% 6 % 2 % 800" is sent as PS1F6 and its state is asked for with ?VN203, while
  // processor 1 is asked with ?VN103. A program that runs for 6000 against a limit of 5000 ends in
  // the time-out error.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto config = sim::DefaultConfig(c.model);
    config.programs = c.programs;
    // Programs and answers have to be set before Identify, because the unit is given its own copy
    // of the configuration.
    config.faults.answerOverrides = c.answers;
    auto& device = Identify(config);
    // The case name is also the folder name, so names must differ for the packages to stay apart.
    auto version =
        MakeVersion(temp_.str() + "/" + c.name, TypicalPackage(static_cast<int32_t>(c.model)));
    // Set after loading: the script may come from writers whose shapes setup.dat refuses.
    dynamic_cast<clsSetupDat1&>(*version->prop_SetupDat()).prop_Finalization(c.script);
    device.ASetFirmwareForUpgrade(version, false);
    NoCancel controller;
    device.AUpgradeUnit(&controller, "");
    // The whole list is compared, so an additional error fails the case as well.
    EXPECT_EQ(device.unitInfo().Errors, c.errors);
    EXPECT_EQ(device.unitInfo().Warnings, c.warnings);
    // Warnings don't affect the status. On a QV-4480 two unknown words give two warnings and the
    // unit still counts as updated, while a QV-3310 passes over such words silently. A line
    // without a percent sign gives no warning on either.
    EXPECT_EQ(device.unitInfo().DeviceStatus, c.errors.empty() ? kStatusUpdated : kStatusErrors);
    // Each command needs to have been received at some point; order and number are not checked.
    for (const auto& command : c.heard) EXPECT_TRUE(UnitHeard(command)) << command;
  }
}

// The text after the percent sign is kept with its leading space. The report for a line comes
// before the line takes effect, so the first one is empty, the WAIT line and the second DISPLAY
// line both carry the first text, and "Next" appears with the empty last line.
TEST_F(Finalization, DisplayTextBecomesTheOperationAsWritten) {
  auto& device = Identify(sim::DefaultConfig(Model::QV3310));
  PackageContents contents = TypicalPackage();
  contents.finalization = "DISPLAY% Setting Up USB Descriptors\r\nWAIT% 1000\r\nDISPLAY%Next\r\n";
  device.ASetFirmwareForUpgrade(MakeVersion(temp_.str() + "/v", contents), false);
  NoCancel controller;
  device.AUpgradeUnit(&controller, "");
  // One report a line, the last for the empty line after the final line end.
  EXPECT_EQ(controller.operations,
            (std::vector<std::string>{"", " Setting Up USB Descriptors",
                                      " Setting Up USB Descriptors", "Next"}));
}

// An empty script is skipped as a whole and is not treated as one empty line, which would have
// given a report.
TEST_F(Finalization, EmptyScriptReportsNothing) {
  auto& device = Identify(sim::DefaultConfig(Model::QV3310));
  PackageContents contents = TypicalPackage();
  device.ASetFirmwareForUpgrade(MakeVersion(temp_.str() + "/v", contents), false);
  NoCancel controller;
  device.AUpgradeUnit(&controller, "");
  EXPECT_EQ(device.unitInfo().DeviceStatus, kStatusUpdated);
  EXPECT_TRUE(controller.operations.empty());
}

}  // namespace
}  // namespace qv::test
