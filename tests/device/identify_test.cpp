/*
 * Identifies emulated units and checks what the device object records about them: errors,
 * warnings, status, execution mode, version numbers and the list of flash files. A test takes a
 * config from Unit, may add faults or overridden answers, hands it to Identify, and then reads
 * unitInfo() along with the commands the unit heard. The fixture's unit, channel and clock are
 * shared by these steps, so the config has to be complete before Identify runs. The tests at the
 * end also end the device object and check which command it sends and in which mode the unit is
 * left.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "device_types.h"
#include "emulated_unit.h"

namespace qv::test {
namespace {

using sim::Model;

// Returns its own copy of the model's default config with just the start mode set, so a test can
// go on changing the result without touching another case.
sim::InstrumentConfig Unit(Model model, sim::StartMode start = sim::StartMode::Application) {
  sim::InstrumentConfig config = sim::DefaultConfig(model);
  config.start = start;
  return config;
}

// Has to equal the ID that the default config reports, since no test here sets it in the config.
// BackupPath also derives the name of the calibration backup from it.
const char* kUnitId = "10A3F00000000001";

class Identification : public EmulatedUnitTest {};

TEST_F(Identification, FromApplicationModeTakesStockAndLeavesTheUnitInItsBootloader) {
  for (Model model : {Model::QV3310, Model::QV4480, Model::QV3360}) {
    SCOPED_TRACE(static_cast<int>(model));
    // The three models share one unit ID and so one backup path. Without the removal, the file
    // left by the previous model could satisfy the check at the end of the loop.
    std::filesystem::remove(BackupPath(kUnitId));
    auto& device = Identify(Unit(model));
    const UnitInfo& info = device.unitInfo();
    EXPECT_EQ(info.Errors, std::vector<std::string>{});
    EXPECT_EQ(info.Warnings, std::vector<std::string>{});
    EXPECT_EQ(info.DeviceStatus, kStatusNoFirmware);
    EXPECT_EQ(info.ExecMode, kExecBootloader);
    // ExecMode is what the device object believes; this is the emulator's own state. Checking both
    // catches a record that has drifted from the real unit.
    EXPECT_EQ(unit_->mode(), sim::Mode::Bootloader);
    EXPECT_EQ(info.IDCode, "0001");
    EXPECT_EQ(info.UnitID, kUnitId);
    EXPECT_EQ(info.SerialNumber, "SN001234");
    EXPECT_EQ(info.SoftwareVersion, (VersionNumber{1, 2, 0}));
    EXPECT_EQ(info.FFSVersion, (VersionNumber{2, 0, 0}));
    EXPECT_EQ(info.HALVersion, (VersionNumber{1, 1, 0}));
    EXPECT_EQ(info.ApplicationNumber, 1);
    EXPECT_EQ(info.ImageNumber, 102);
    EXPECT_EQ(info.VersionDisplay, "1.02A");
    EXPECT_EQ(info.ReleaseType, "");
    EXPECT_EQ(device.propCurrentVersions(), "Release 102  (1.02A)");
    // An assertion, not an expectation, because the lines below index entries 0 to 2 and would
    // read past the end of a shorter list.
    ASSERT_EQ(info.FlashFiles.size(), 3u);
    // Taken from the profile so that one expectation serves all three models; for the QV-3310 the
    // name comes out as 3310R102A.X.
    const std::string number = device.profile().modelNumber;
    const FlashFileInfo& app = info.FlashFiles[1];
    EXPECT_EQ(app.FileType, kFileTypeApplication);
    EXPECT_EQ(app.FileNumber, 1);
    EXPECT_EQ(app.Name, number + "R102A.X");
    EXPECT_EQ(app.Title, DeviceTypeName(device.propDeviceType()) + " Main Application");
    EXPECT_EQ(app.DateText, "5 Mar 2009, 14:03:07");
    EXPECT_EQ(info.FlashFiles[0].Title, "Unit Parameter Data File");
    EXPECT_EQ(info.FlashFiles[2].Title, "Flash Version Information");
    EXPECT_TRUE(info.CalibrationSaved);
    // Compares the content too, so a backup file that was created but left incomplete does not
    // pass.
    EXPECT_EQ(ReadFile(BackupPath(kUnitId)), CalibrationTextForm());
  }
}

TEST_F(Identification, FromBootloaderMode) {
  // The QV-3310 and QV-4480 reach their flash only from the application; the QV-3360's
  // bootloader serves it.
  struct Case {
    Model model;
    size_t flashFiles;
    // -1 is the image number when no inventory was read. It differs from 0, which a version file
    // in flash can itself hold.
    int32_t image;
  } cases[] = {{Model::QV3310, 0, -1}, {Model::QV4480, 0, -1}, {Model::QV3360, 3, 102}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.model));
    std::filesystem::remove(BackupPath(kUnitId));
    auto& device = Identify(Unit(c.model, sim::StartMode::Bootloader));
    const UnitInfo& info = device.unitInfo();
    EXPECT_EQ(info.Errors, std::vector<std::string>{});
    EXPECT_EQ(info.Warnings, std::vector<std::string>{});
    EXPECT_EQ(info.DeviceStatus, kStatusNoFirmware);
    EXPECT_EQ(info.ExecMode, kExecBootloader);
    EXPECT_EQ(info.IDCode, "0001");
    EXPECT_EQ(info.UnitID, kUnitId);  // from "CGPI"
    EXPECT_EQ(device.propSerialNumber(), "Unknown");
    EXPECT_EQ(info.FlashFiles.size(), c.flashFiles);
    EXPECT_EQ(info.ImageNumber, c.image);
    // A backup needs the calibration file from flash, so it exists exactly where the inventory
    // could be read: for the QV-3360, but not for the other two. Its absence there gives no
    // warning either.
    EXPECT_EQ(std::filesystem::exists(BackupPath(kUnitId)), c.flashFiles > 0);
    EXPECT_FALSE(UnitHeard("?HS1"));
  }
}

TEST_F(Identification, Failures) {
  const std::string notSupportedWarning =
      "The hardware version of this device is not supported by this application. Please check "
      "the Veltrane Instruments website for a newer version.";
  // Errors and warnings are compared as whole lists, so an extra message or another order fails
  // the case. In this table an error goes with kStatusErrors, whereas warnings alone leave
  // kStatusNoFirmware, except for unsupported hardware, which has a status of its own.
  struct Case {
    const char* name;
    Model model;
    sim::StartMode start;
    // Applied after Unit has set the start mode and before Identify, so the unit carries the fault
    // from its first command on.
    std::function<void(sim::InstrumentConfig&)> change;
    int32_t status;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
  } cases[] = {
      {"revision of three digits",
       Model::QV3310,
       sim::StartMode::Application,
       [](auto& c) { c.bootloaderRevision = "001"; },
       kStatusErrors,
       {"An invalid bootloader revision number was returned from the device: 001"},
       {}},
      {"revision with a letter",
       Model::QV4480,
       sim::StartMode::Bootloader,
       [](auto& c) { c.bootloaderRevision = "00A1"; },
       kStatusErrors,
       {"An invalid bootloader revision number was returned from the device: 00A1"},
       {}},
      {"unsupported revision",
       Model::QV3310,
       sim::StartMode::Bootloader,
       [](auto& c) {
         // Two faults at once: if the ID were still checked, the error list, expected to be empty
         // here, would hold the invalid Unit ID message.
         c.bootloaderRevision = "0002";
         c.unitId = "99";  // not checked once the hardware is unsupported
       },
       kStatusNotSupported,
       {},
       {notSupportedWarning}},
      {"QV-3360 with another revision",
       Model::QV3360,
       sim::StartMode::Bootloader,
       [](auto& c) { c.bootloaderRevision = "0002"; },
       kStatusNoFirmware,
       {},
       {"Unable to acces flash memory (Cannot determine Flash File System Version for "
        "bootloader revision 0002) continuing anyway!"}},
      {"invalid unit ID",
       Model::QV3310,
       sim::StartMode::Application,
       [](auto& c) { c.unitId = "20A3F00000000001"; },
       kStatusErrors,
       {"The Unit ID returned from the device is invalid!"},
       {"Unable to backup device calibration on first attempt (Cannot backup UDP without "
        "reading the UnitID first!) continuing anyway!"}},
      {"unit ID of the wrong length",
       Model::QV3310,
       sim::StartMode::Application,
       [](auto& c) { c.unitId = "10A3F0000001"; },
       kStatusErrors,
       {"Error reading product info from unit - The Unit ID read from the unit has the wrong "
        "length"},
       {}},
      {"empty software version",
       Model::QV3310,
       sim::StartMode::Application,
       [](auto& c) { c.faults.answerOverrides["?HS2"] = "QV-3310 Software Version [] (1)"; },
       kStatusErrors,
       {"Error reading product info from unit - The software version couldn't be located in "
        "the response from the unit"},
       {}},
      {"no revision answer",
       Model::QV3310,
       sim::StartMode::Bootloader,
       [](auto& c) { c.faults.answerOverrides["CGRV"] = ""; },
       kStatusErrors,
       {"Unable to determine bootloader revision Timeout waiting for response from CGRV"},
       {}},
      {"no unit ID answer in the bootloader",
       Model::QV3310,
       sim::StartMode::Bootloader,
       [](auto& c) { c.faults.answerOverrides["CGPI"] = ""; },
       kStatusErrors,
       {"The Unit ID returned from the device is invalid!"},
       {"Unable to determine bootloader unitID code Timeout waiting for response from CGPI"}},
      {"QV-3360 never back from its restart",
       Model::QV3360,
       sim::StartMode::Application,
       [](auto& c) {
         // Takes away both the start-up banner and the answer to CGMD, so the outcome is "No
         // response from bootloader". An answer that names another model ends in "Failed to
         // intercept bootloader" instead, as AnotherModelAnswersAfterTheRestart shows for a
         // QV-3310.
         c.faults.missingBanner = true;
         c.faults.answerOverrides["CGMD"] = "";
       },
       kStatusErrors,
       {"No response from bootloader "},
       {}},
      {"QV-3310 silent after the speed change",
       Model::QV3310,
       sim::StartMode::Application,
       [](auto& c) { c.faults.dropCommands = {3}; },  // "?HS2", ">HN27=4", "?HS2"
       kStatusErrors,
       {"Couldn't re-estabish communications with unit at 115200 baud"},
       {}},
      {"QV-4480 silent after the speed change",
       Model::QV4480,
       sim::StartMode::Application,
       [](auto& c) { c.faults.dropCommands = {3}; },
       kStatusErrors,
       {"Couldn't re-estabish communications with unit at 115200 baud - Timeout waiting for "
        "response from ?HS2"},
       {}},
      {"flash file system of another version",
       Model::QV4480,
       sim::StartMode::Application,
       [](auto& c) { c.ffsVersion = "3.1"; },
       kStatusNoFirmware,
       {},
       {"Unable to acces flash memory (Flash File System Version 3.1 is not supported) "
        "continuing anyway!"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto config = Unit(c.model, c.start);
    c.change(config);
    auto& device = Identify(config);
    EXPECT_EQ(device.unitInfo().DeviceStatus, c.status);
    EXPECT_EQ(device.unitInfo().Errors, c.errors);
    EXPECT_EQ(device.unitInfo().Warnings, c.warnings);
  }
}

TEST_F(Identification, AnotherModelAnswersAfterTheRestart) {
  auto config = Unit(Model::QV3310);
  // The unit passes for a QV-3310 as long as its application runs, and the mismatch shows only
  // after the restart. The mode is then recorded as unknown rather than as bootloader.
  config.faults.answerOverrides["CGMD"] = "4480";
  auto& device = Identify(config);
  EXPECT_EQ(device.unitInfo().Errors, std::vector<std::string>{"Failed to intercept bootloader "});
  EXPECT_EQ(device.unitInfo().ExecMode, kExecUnknown);
  EXPECT_EQ(device.unitInfo().FlashFiles.size(), 3u);  // the inventory was taken before
}

TEST_F(Identification, UnsupportedHardwareHasTheModelsStatusText) {
  // The QV-3360 is left out because revision 0002 does not make it unsupported: it only draws a
  // warning about its flash, as the Failures table shows.
  for (Model model : {Model::QV3310, Model::QV4480}) {
    auto config = Unit(model, sim::StartMode::Bootloader);
    config.bootloaderRevision = "0002";
    auto& device = Identify(config);
    std::string message;
    // The call returns the status and fills the message through the reference, so it has to come
    // before the text is compared.
    EXPECT_EQ(device.propDeviceStatus(message), kStatusNotSupported);
    EXPECT_EQ(message, device.profile().unsupportedText);
  }
}

TEST_F(Identification, SerialNumberAbsent) {
  auto config = Unit(Model::QV3310);
  config.serialNumber = "";
  auto& device = Identify(config);
  EXPECT_EQ(device.unitInfo().Errors, std::vector<std::string>{});
  // The field keeps the empty value as read, and propSerialNumber supplies the replacement text.
  // Code that tests the field must therefore look for an empty string, not for "Unknown".
  EXPECT_EQ(device.unitInfo().SerialNumber, "");
  EXPECT_EQ(device.propSerialNumber(), "Unknown");
  EXPECT_FALSE(UnitHeard(">HN22=3"));
}

TEST_F(Identification, ApplicationOtherThanOne) {
  // The QV-3310 switches to flash application 0 to reach its flash; the QV-4480 reads its flash
  // from whatever application runs.
  struct Case {
    Model model;
    bool switches;
  } cases[] = {{Model::QV3310, true}, {Model::QV4480, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.model));
    auto config = Unit(c.model);
    config.applicationNumber = 2;
    auto& device = Identify(config);
    EXPECT_EQ(device.unitInfo().Errors, std::vector<std::string>{});
    EXPECT_EQ(device.unitInfo().Warnings, std::vector<std::string>{});
    EXPECT_EQ(UnitHeard("CLF0"), c.switches);
    // The command counts the application as 0, yet the number recorded after the switch is 1. The
    // QV-4480 is not switched and keeps the configured 2.
    EXPECT_EQ(device.unitInfo().ApplicationNumber, c.switches ? 1 : 2);
    EXPECT_EQ(device.unitInfo().FlashFiles.size(), 3u);
    EXPECT_EQ(device.unitInfo().ExecMode, kExecBootloader);
  }
}

TEST_F(Identification, ApplicationChangeThatFailsIsAWarning) {
  auto config = Unit(Model::QV3310);
  config.applicationNumber = 2;
  // A refusal at the lowest level. The expected warning chains three layers: the step given up,
  // the bootloader's failure, and the command with the answer it got.
  config.faults.answerOverrides["CLF0"] = "ERR";
  auto& device = Identify(config);
  EXPECT_EQ(device.unitInfo().Warnings,
            std::vector<std::string>{
                "Unable to change device to application 0 to access flash memory (continuing "
                "anyway!) - Bootloader cannot load flash application 0 - Sent command CLF0 and "
                "expected OK but got ERR"});
  // Without the switch the QV-3310's flash stays out of reach, so the list is empty although
  // identification went on.
  EXPECT_TRUE(device.unitInfo().FlashFiles.empty());
}

TEST_F(Identification, NoChannelAtAll) {
  for (int32_t type : {1, 2, 3}) {
    auto device = CreateDevice(type, prompts_);
    // A null channel must end as an entry in Errors, not as a crash, for each device type.
    device->AInitializeCom(nullptr);
    EXPECT_EQ(
        device->unitInfo().Errors,
        std::vector<std::string>{"Unable to locate or initialize communications with device"});
  }
}

TEST_F(Identification, NothingAnswers) {
  // Sets up a port that opens but has no unit behind it. The provider must exist before the
  // channel built on it, and the port number must match the LINK value below. As the open
  // succeeds, the error can only come from the silence, and it reads the same as with no channel.
  ports_ = std::make_unique<sim::SimPortProvider>(clock_);
  ports_->addEmptyPort(3);
  com_ = std::make_shared<cls_QVComGeneric>(clock_, *ports_);
  std::string error;
  ASSERT_TRUE(com_->A_ComOpen("LINK=COM3\r\nBAUD=9600\r\nTIMEOUT=1000", error));
  for (int32_t type : {1, 3}) {
    device_ = CreateDevice(type, prompts_);
    device_->AInitializeCom(com_);
    EXPECT_EQ(
        device_->unitInfo().Errors,
        std::vector<std::string>{"Unable to locate or initialize communications with device"});
    EXPECT_EQ(device_->unitInfo().DeviceStatus, kStatusErrors);
  }
}

TEST_F(Identification, ObjectEndRestartsAUnitLeftInItsApplication) {
  auto config = Unit(Model::QV3310);
  config.faults.answerOverrides["?HS4"] = "FFS Version";  // identification stops in the application
  auto& device = Identify(config);
  // The precondition of the test: had identification reached the bootloader, ending the object
  // would take the other path, the one that sends CRPG.
  ASSERT_EQ(device.unitInfo().ExecMode, kExecApplication);
  // Counted before the end so that exactly one further command can be demanded.
  const auto heard = unit_->commands().size();
  EndDevice();
  // Lets the unit run on after the object has gone, so that its restart is over before the mode is
  // read. The mode alone would prove nothing, since the unit was in its application already; the
  // command is the evidence.
  clock_.serveFor(5000, nullptr);
  ASSERT_EQ(unit_->commands().size(), heard + 1);
  EXPECT_EQ(unit_->commands().back(), ">HN11=1");
  EXPECT_EQ(unit_->mode(), sim::Mode::Application);  // restarted, running its application again
}

TEST_F(Identification, ObjectEndWithoutAPortEndsAtOnce) {
  Identify(Unit(Model::QV3310));
  const auto heard = unit_->commands().size();
  com_->A_ComClose();  // as a port that has gone reads
  // Waiting for an answer would move this clock. An unchanged reading shows that ending the object
  // tries no command and sits out no time-out on the closed port.
  const uint64_t before = clock_.elapsedTotal();
  EndDevice();
  EXPECT_EQ(clock_.elapsedTotal(), before);
  EXPECT_EQ(unit_->commands().size(), heard);
}

TEST_F(Identification, ObjectEndReturnsTheUnitToItsApplication) {
  for (Model model : {Model::QV3310, Model::QV3360}) {
    SCOPED_TRACE(static_cast<int>(model));
    // Leaves the unit in its bootloader, so the return to the application checked below has to
    // come from ending the object.
    Identify(Unit(model));
    EndDevice();
    clock_.serveFor(5000, nullptr);
    EXPECT_EQ(unit_->mode(), sim::Mode::Application);
    EXPECT_TRUE(UnitHeard("CRPG"));
    // Only the QV-3360 closes the channel it was given.
    EXPECT_EQ(com_->prop_IsOpen(), model != Model::QV3360);
  }
}

}  // namespace
}  // namespace qv::test
