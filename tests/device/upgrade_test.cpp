/*
 * Runs whole upgrades against an emulated unit in the same process and checks what is left behind.
 * A test identifies a unit, assigns a firmware version built on disk, and calls AUpgradeUnit with
 * a controller that records progress and can cancel. It then compares the device's record (status,
 * errors, warnings) with the emulator's own view: its flash, its mode and the commands it heard.
 * The failure tests put faults into the emulator's configuration, the package or the backup file.
 * Many of them keep a copy of the flash from before the upgrade to show that a refusal came before
 * anything was erased.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>

#include "emulated_unit.h"
#include "flash_image.h"
#include "version_package.h"

namespace qv::test {
namespace {

using sim::Model;

// Backup files are named after this ID, and the calibration expected in the flash is made from it
// as well.
const char* kUnitId = "10A3F00000000001";
const char* kScript3310 =
    "DISPLAY% Setting Up USB Descriptors\r\nPROG%4%1%5000\r\nWAIT% 1000\r\n"
    "DISPLAY%Configuring Bootloader\r\nCOMMAND%>HN16=0%OK\r\nCOMMAND%>HN17=0%OK\r\n"
    "PROG%6%1%5000\r\nWAIT%1000\r\n";

struct ProgressReport {
  std::string title;
  std::string operation;
  float percent;
};

// Records every progress report; asks to cancel at the report for which cancelAt holds.
class RecordingController final : public UpgradeController {
 public:
  bool A_ReportUpgradeProgress(const std::string& title, const std::string& operation,
                               float percent) override {
    // The report is stored before the cancel question is asked, so the report that triggered a
    // cancel is in the list too. A run that stops at once therefore has it as the last entry.
    reports.push_back({title, operation, percent});
    return cancelAt && cancelAt(reports.back());
  }
  std::vector<ProgressReport> reports;
  std::function<bool(const ProgressReport&)> cancelAt;
};

PackageContents PackageFor(Model model) {
  PackageContents contents = TypicalPackage(static_cast<int32_t>(model));
  // The QV-3360 keeps whatever finalization TypicalPackage gives it; the other two models get the
  // script above.
  if (model != Model::QV3360) contents.finalization = kScript3310;
  return contents;
}

// Adds versions built on disk, a view of the unit's flash files and a recording controller to the
// emulated unit. The controller lives as long as the test, so its reports and its cancel rule
// carry over from one case of a loop to the next unless they are reset.
class Upgrade : public EmulatedUnitTest {
 protected:
  std::shared_ptr<clsFirmVersion> Version(const PackageContents& contents) {
    // Each call gets a folder of its own (v1, v2 and so on), so files of one package cannot fill a
    // gap in another.
    return MakeVersion(temp_.str() + "/v" + std::to_string(++versions_), contents);
  }
  std::vector<sim::FlashFile> UnitFiles() {
    std::vector<sim::FlashFile> files;
    std::string error;
    // An ASSERT cannot be used in a function that returns a value, so a failed read is noted and
    // the files found so far are returned.
    EXPECT_TRUE(sim::ReadFlashFiles(unit_->flash(), files, error)) << error;
    return files;
  }
  int versions_ = 0;
  RecordingController controller_;
};

TEST_F(Upgrade, FullUpgradeOfEachModel) {
  for (Model model : {Model::QV3310, Model::QV4480, Model::QV3360}) {
    SCOPED_TRACE(static_cast<int>(model));
    // Reports left from the previous model would end at 100 and break the check below that the
    // percentage does not fall.
    controller_.reports.clear();
    auto& device = Identify(sim::DefaultConfig(model));
    ASSERT_EQ(device.unitInfo().Errors, std::vector<std::string>{});
    const PackageContents contents = PackageFor(model);
    device.ASetFirmwareForUpgrade(Version(contents), false);
    device.propSelectedForUpdate(true);
    device.AUpgradeUnit(&controller_, "");

    EXPECT_EQ(device.unitInfo().Errors, std::vector<std::string>{});
    EXPECT_EQ(device.unitInfo().Warnings, std::vector<std::string>{});
    std::string message;
    EXPECT_EQ(device.propDeviceStatus(message), kStatusUpdated);
    EXPECT_EQ(message, "Updated successfully");
    EXPECT_EQ(device.unitInfo().ExecMode, kExecBootloader);
    EXPECT_EQ(unit_->mode(), sim::Mode::Bootloader);
    // Success clears both the selected firmware and the mark for update, so the finished unit is
    // not queued again.
    EXPECT_EQ(device.AGetSelectedFirmware(), nullptr);
    EXPECT_FALSE(device.propSelectedForUpdate());
    EXPECT_EQ(device.unitInfo().ImageNumber, 103);
    EXPECT_EQ(device.unitInfo().VersionDisplay, "1.03A");
    EXPECT_EQ(UnitHeard("CCB4"), model != Model::QV3360);

    // The flash holds exactly the package's files, the unit's own calibration and the
    // version information.
    const auto files = UnitFiles();
    // The order counts as well as the set, since the checks below pick files by position: two
    // applications, the calibration, the script, the version information and, on a QV-3360, the
    // bootloader information.
    std::vector<uint32_t> ids;
    for (const auto& f : files) ids.push_back(f.fileId);
    std::vector<uint32_t> expected{0x10001, 0x10002, 0x20000, 0x30005, 0x20001};
    if (model == Model::QV3360) expected.push_back(0x20002);
    ASSERT_EQ(ids, expected);
    EXPECT_EQ(files[0].items[0].data, contents.apps[0].title);
    EXPECT_EQ(files[0].items[1].data, contents.apps[0].name);
    EXPECT_EQ(files[0].items[3].id, 10);
    EXPECT_EQ(files[1].items[1].data, contents.apps[1].name);
    EXPECT_EQ(files[2], sim::CalibrationFile(kUnitId));
    EXPECT_EQ(files[3].items,
              (std::vector<sim::FlashItem>{{0, 3, "Script TESTS.APF"}, {7, 1, "42"}}));
    const auto& info = files[4].items;
    // The size is asserted first because the lines below index all five items.
    ASSERT_EQ(info.size(), 5u);
    EXPECT_EQ(info[0], (sim::FlashItem{0, 3, "Flash Version Information"}));
    // The date is that of the run, so its form is checked and not its value; "5 Mar 2009,
    // 14:03:07" would match.
    EXPECT_TRUE(std::regex_match(info[1].data,
                                 std::regex(R"(\d{1,2} [A-Z][a-z]{2} \d{4}, \d\d:\d\d:\d\d)")))
        << info[1].data;
    EXPECT_EQ(info[2], (sim::FlashItem{3, 1, "103"}));
    EXPECT_EQ(info[3], (sim::FlashItem{4, 3, "1.03A"}));
    EXPECT_EQ(info[4], (sim::FlashItem{5, 3, ""}));

    if (model == Model::QV3360) {
      EXPECT_EQ(files[5].items,
                (std::vector<sim::FlashItem>{
                    {0, 3, "Bootloader Information"}, {10, 1, "0"}, {11, 2, "20"}, {12, 2, "5"}}));
    }

    ASSERT_FALSE(controller_.reports.empty());
    auto reportsTitled = [this](const std::string& title) {
      return std::count_if(controller_.reports.begin(), controller_.reports.end(),
                           [&](const ProgressReport& r) { return r.title == title; });
    };
    // The flash object's progress moves the bar within each file.
    EXPECT_GT(reportsTitled("Saving Application Files  (1 of 2)"), 2);
    EXPECT_EQ(reportsTitled("Reseting Device"), model == Model::QV4480 ? 0 : 1);

    // The pause after the restart that ends the rewrite (the last restart but one: the
    // intercept follows it), up to the next command: 3000 ms, or 4500 on a QV-4480.
    if (model != Model::QV3360) {
      // Collects the time from each restart command to the next line sent to the unit. restartAt
      // holds the time of the previous line if that was a restart and 0 otherwise; lines from the
      // unit are skipped. A restart at 2000 followed by a command at 5000 adds a gap of 3000.
      std::vector<uint64_t> gaps;
      uint64_t restartAt = 0;
      for (const auto& t : unit_->traffic()) {
        if (t.direction != sim::Direction::ToUnit) continue;
        if (restartAt) gaps.push_back(t.atMs - restartAt);
        restartAt = t.text == ">HN11=1" ? t.atMs : 0;
      }
      ASSERT_GE(gaps.size(), 2u);
      const uint64_t pause = model == Model::QV4480 ? 4500 : 3000;
      EXPECT_GE(gaps[gaps.size() - 2], pause);
      // The upper limit catches a pause that is too long, such as the QV-4480's 4500 ms used for a
      // QV-3310.
      EXPECT_LT(gaps[gaps.size() - 2], pause + 100);
    }
    EXPECT_EQ(controller_.reports.front().title, "Verifying Setup Package");
    EXPECT_EQ(controller_.reports.front().percent, 0);
    EXPECT_EQ(controller_.reports.back().title, "Setup Complete");
    EXPECT_EQ(controller_.reports.back().percent, 100);
    // The percentage may stand still between two reports but must not go back, across titles as
    // well as within one.
    for (size_t i = 1; i < controller_.reports.size(); ++i) {
      EXPECT_GE(controller_.reports[i].percent, controller_.reports[i - 1].percent)
          << controller_.reports[i].title << " / " << controller_.reports[i].operation;
    }
  }
}

TEST_F(Upgrade, CancelDuringTheBootTransferLeavesTheUnitInItsBootloader) {
  auto& device = Identify(sim::DefaultConfig(Model::QV3310));
  PackageContents contents = PackageFor(Model::QV3310);
  // Twelve records make the boot file longer than the point of the cancel, so the transfer is cut
  // short and not finished.
  contents.bootRecords = 12;
  device.ASetFirmwareForUpgrade(Version(contents), false);
  int lines = 0;
  controller_.cancelAt = [&](const ProgressReport& r) {
    return r.title == "Loading Primary Firmware Application" && r.operation == "Loading BOOT.X" &&
           ++lines == 1 + 10;  // the first report comes before the transfer; then one a line
  };
  device.AUpgradeUnit(&controller_, "");
  std::string message;
  // Cancelling here is no error: the status returns to ready and, as checked below, the firmware
  // stays selected.
  EXPECT_EQ(device.propDeviceStatus(message), kStatusReady);
  EXPECT_EQ(device.unitInfo().Errors, std::vector<std::string>{});
  EXPECT_EQ(unit_->mode(), sim::Mode::Bootloader);
  EXPECT_EQ(unit_->bootLoad().dataRecords.size(), 9u);  // lines 0 to 8 were sent
  // CRPG starts the application just loaded, so it must not be sent after a partial transfer.
  EXPECT_FALSE(UnitHeard("CRPG"));
  EXPECT_NE(device.AGetSelectedFirmware(), nullptr);

  // Ending the device object returns the same unit to normal operation: flash application 0
  // starts, not the partial transfer, and the next identification finds it running.
  EndDevice();
  EXPECT_EQ(unit_->bootApplicationStarts(), 0);
  const auto& traffic = unit_->traffic();
  EXPECT_TRUE(std::any_of(traffic.begin(), traffic.end(), [](const sim::TrafficEntry& t) {
    return t.text == "starting flash application 0";
  }));
  // The device object is made by hand on the existing line, so that it meets the unit in the state
  // the first one left it in.
  auto again = CreateDevice(static_cast<int32_t>(Model::QV3310), prompts_);
  again->AInitializeCom(com_);
  EXPECT_EQ(again->unitInfo().Errors, std::vector<std::string>{});
  EXPECT_EQ(again->unitInfo().ApplicationNumber, 1);
  EXPECT_EQ(again->unitInfo().ExecMode, kExecBootloader);
}

// Unlike a cancel during the boot transfer, one at this point does not put the status back to
// ready. The report that was cancelled is the last one, so no later step was announced.
TEST_F(Upgrade, CancelAtFlashAccessKeepsStatusThreeAndTouchesNoFlash) {
  auto& device = Identify(sim::DefaultConfig(Model::QV3310));
  const std::string flashBefore = unit_->flash();
  device.ASetFirmwareForUpgrade(Version(PackageFor(Model::QV3310)), false);
  controller_.cancelAt = [](const ProgressReport& r) {
    return r.title == "Initializing Flash Access";
  };
  device.AUpgradeUnit(&controller_, "");
  EXPECT_EQ(device.unitInfo().DeviceStatus, kStatusUpdating);
  EXPECT_EQ(device.unitInfo().Errors, std::vector<std::string>{});
  // Comparing inside EXPECT_TRUE keeps a failure from printing two whole flash images.
  EXPECT_TRUE(unit_->flash() == flashBefore);
  EXPECT_EQ(controller_.reports.back().title, "Initializing Flash Access");
}

// A package that cannot be used is refused with a single error and before a single command goes to
// the unit.
TEST_F(Upgrade, PackageChecks) {
  auto missingFile = [this] {
    auto version = Version(PackageFor(Model::QV3310));
    // The file is removed after the version has been loaded, so only a fresh look at the disk
    // during the upgrade can notice it.
    std::filesystem::remove(version->prop_Path() + "/TESTS.APF");
    return version;
  };
  struct Case {
    const char* name;
    // A function, so that each package is built when its case runs and not while the table is
    // being set up.
    std::function<std::shared_ptr<clsFirmVersion>()> firmware;
    std::string error;
  } cases[] = {
      {"none", [] { return nullptr; },
       "Could not verify firmware setup package - Firmware has not been assigned!"},
      {"not loaded", [] { return std::make_shared<clsFirmVersion>(); },
       "Unable to extract setup.dat from the firmware package - setup aborted!"},
      {"marked corrupt",
       [this] {
         auto v = Version(PackageFor(Model::QV3310));
         v->A_MarkAsCorrupt("This version is in the wrong version folder");
         return v;
       },
       "Firmware setup package is corrupted - This version is in the wrong version folder"},
      {"a file gone since loading", missingFile,
       "Firmware setup package is corrupted - Required setup file TESTS.APF is missing!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto& device = Identify(sim::DefaultConfig(Model::QV3310));
    // Identification sends commands too, so the count to compare with is taken after it.
    const auto before = unit_->commands().size();
    device.ASetFirmwareForUpgrade(c.firmware(), false);
    device.AUpgradeUnit(&controller_, "");
    EXPECT_EQ(device.unitInfo().Errors, std::vector<std::string>{c.error});
    EXPECT_EQ(device.unitInfo().DeviceStatus, kStatusErrors);
    EXPECT_EQ(unit_->commands().size(), before);
  }
}

TEST_F(Upgrade, VersionFilesAreFoundWhateverTheirLetterCaseOnDisk) {
  auto& device = Identify(sim::DefaultConfig(Model::QV3310));
  const auto version = Version(PackageFor(Model::QV3310));
  for (const auto& entry : std::filesystem::directory_iterator(version->prop_Path())) {
    std::string name = entry.path().filename().string();
    if (name == "setup.dat") continue;
    // tolower is undefined for negative values, which a plain char can hold; hence the cast to
    // unsigned char.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::filesystem::rename(entry.path(), entry.path().parent_path() / name);
  }
  std::string reason;
  // The lookup is tested on its own first, so a name that is not found shows up here and not as a
  // failed upgrade.
  ASSERT_TRUE(version->A_AreSetupFilesHealthy(reason)) << reason;
  device.ASetFirmwareForUpgrade(version, false);
  device.AUpgradeUnit(&controller_, "");
  EXPECT_EQ(device.unitInfo().Errors, std::vector<std::string>{});
  EXPECT_EQ(device.unitInfo().DeviceStatus, kStatusUpdated);
  EXPECT_EQ(unit_->bootApplicationStarts(), 1);
  EXPECT_EQ(UnitFiles().size(), 5u);  // two applications, calibration, script, version
}

TEST_F(Upgrade, AFileThatCannotBeReadEndsTheRewriteBeforeTheFlashIsErased) {
  // The pieces are 7 characters long, so the loop ends with 1429 of them, 10003 characters in all.
  // Because the records overlap, this small text decodes to more than the 112640 bytes a flash can
  // hold.
  std::string overlappingRecords;  // each "%" takes in the 249 characters after it
  while (overlappingRecords.size() < 10000) overlappingRecords += "%FF0000";
  struct Case {
    const char* name;
    std::map<std::string, std::string> fileTexts;
    std::string error;
  } cases[] = {
      {"script not in text form",
       {{"TESTS.APF", "not a flash file"}},
       "Flash setup failed - Failed to load script TESTS.APF from disk - Error in reading file "
       "info:  Type mismatch"},
      {"program larger than a flash holds",
       {{"3310R103B.X", overlappingRecords}},
       "Flash setup failed - Failed to load application file 3310R103B.X from disk - Error in "
       "reading file info:  The program is larger than a flash can hold (112640 bytes)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto& device = Identify(sim::DefaultConfig(Model::QV3310));
    const std::string flashBefore = unit_->flash();
    PackageContents contents = PackageFor(Model::QV3310);
    // The map replaces the text of the named file and leaves the rest of the package usable, so
    // the error can come from that file alone.
    contents.fileTexts = c.fileTexts;
    device.ASetFirmwareForUpgrade(Version(contents), false);
    device.AUpgradeUnit(&controller_, "");
    EXPECT_EQ(device.unitInfo().Errors, std::vector<std::string>{c.error});
    EXPECT_TRUE(unit_->flash() == flashBefore);
  }
}

// The upgrade has to ask for the bootloader again and not rely on what identification found: a
// different answer stops it before the primary application is loaded.
TEST_F(Upgrade, AnotherBootloaderAfterTheSpeedChange) {
  auto config = sim::DefaultConfig(Model::QV3310);
  config.start = sim::StartMode::Bootloader;
  auto& device = Identify(config);
  ASSERT_EQ(device.unitInfo().Errors, std::vector<std::string>{});
  // Set on the running unit after identification, which therefore still saw the true model.
  unit_->config().faults.answerOverrides["CGMD"] = "4480";
  device.ASetFirmwareForUpgrade(Version(PackageFor(Model::QV3310)), false);
  device.AUpgradeUnit(&controller_, "");
  EXPECT_EQ(device.unitInfo().Errors,
            std::vector<std::string>{"Unable to load primary application - Unknown bootloader "
                                     "detected (4480) unable to continue with boot!"});
}

// Each case replaces the answer to one command of the boot transfer. The error names the step
// first and then the command, the expected answer and the one received. The flash must be
// unchanged, since the rewrite comes after the loaded application has started.
TEST_F(Upgrade, BootTransferFailures) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> answers;
    std::string error;
  } cases[] = {
      {"decoder reset refused",
       {{"CLDP", "ERR"}},
       "Unable to load primary application - Unable to reset the TEK HEX decoder Sent command "
       "CLDP and expected OK but got ERR"},
      {"loaded application not started",
       {{"CRPG", "NO"}},
       "Unable to load primary application - Error executing the primary firmware application - "
       "Sent command CRPG and expected GO but got NO"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto config = sim::DefaultConfig(Model::QV3310);
    config.faults.answerOverrides = c.answers;
    auto& device = Identify(config);
    const std::string flashBefore = unit_->flash();
    device.ASetFirmwareForUpgrade(Version(PackageFor(Model::QV3310)), false);
    device.AUpgradeUnit(&controller_, "");
    EXPECT_EQ(device.unitInfo().Errors, std::vector<std::string>{c.error});
    EXPECT_EQ(device.unitInfo().DeviceStatus, kStatusErrors);
    EXPECT_TRUE(unit_->flash() == flashBefore);
  }
}

// The cases follow the choice of a calibration source. With the UseBackupUPD option the backup on
// disk is used without a question, and its absence ends the upgrade. Otherwise a backup saved by
// identification is enough; if there is none, a second attempt reads the unit. If that fails too,
// an older backup is offered, and used only on a Yes.
TEST_F(Upgrade, CalibrationGuard) {
  const std::string backup = GetAppFolder(AppFolderBackup) + "/" + kUnitId + ".apf";
  const std::string olderNotice =
      "Unable to backup calibration but an older backup is being substituted, continuing setup!";
  const std::string noCalibration =
      "Cannot load UPD file from flash = The specified file ID to read does not exist";
  // What lies in the backup folder before the upgrade: nothing, a backup written by identifying a
  // healthy unit, or a readable file of another kind.
  enum Backup { kNone, kFromUnit, kNotCalibration };
  struct Case {
    const char* name;
    sim::StartMode start;  // from its bootloader, identification makes no backup
    bool unitHasCalibration;
    Backup backup;
    std::string settings;
    MsgAnswer answer;
    int32_t status;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    // Number of message boxes expected. It is 0 even where the answer is Yes but no older backup
    // exists, since there is nothing to offer.
    size_t questions;
  } cases[] = {
      {"saved by identification",
       sim::StartMode::Application,
       true,
       kNone,
       "",
       MsgAnswer::No,
       kStatusUpdated,
       {},
       {},
       0},
      {"second attempt succeeds",
       sim::StartMode::Bootloader,
       true,
       kNone,
       "",
       MsgAnswer::No,
       kStatusUpdated,
       {},
       {},
       0},
      {"second attempt fails, no older backup",
       sim::StartMode::Bootloader,
       false,
       kNone,
       "",
       MsgAnswer::Yes,
       kStatusErrors,
       {"Unable to backup calibration information on second attempt, and no previous backup "
        "detected - " +
        noCalibration + " - setup aborted"},
       {},
       0},
      {"older backup accepted",
       sim::StartMode::Bootloader,
       false,
       kFromUnit,
       "",
       MsgAnswer::Yes,
       kStatusUpdated,
       {},
       {olderNotice},
       1},
      {"older backup rejected",
       sim::StartMode::Bootloader,
       false,
       kFromUnit,
       "",
       MsgAnswer::No,
       kStatusErrors,
       {"Unable to backup calibration information on second attempt and the user rejected an "
        "older backup - setup aborted"},
       {},
       1},
      {"UseBackupUPD without a backup",
       sim::StartMode::Bootloader,
       true,
       kNone,
       " usebackupupd \r\n",
       MsgAnswer::No,
       kStatusErrors,
       {"Unable to locate UPD backup with 'UseBackupUDP' option specified - setup aborted"},
       {},
       0},
      {"UseBackupUPD with a backup",
       sim::StartMode::Bootloader,
       false,
       kFromUnit,
       "UseBackupUPD",
       MsgAnswer::No,
       kStatusUpdated,
       {},
       {},
       0},
      {"a backup that is no calibration",
       sim::StartMode::Bootloader,
       true,
       kNotCalibration,
       "UseBackupUPD",
       MsgAnswer::No,
       kStatusErrors,
       {"Flash setup failed - Failed to load calibration information " + backup +
        " from disk - the file is not a unit parameter data file"},
       {},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one backup path, so a file left by the previous case has to go first.
    std::filesystem::remove(backup);
    if (c.backup == kFromUnit) {
      // Identifying a unit that starts in its application saves a backup, which then serves as the
      // older one for the unit under test.
      Identify(sim::DefaultConfig(Model::QV3310));
      ASSERT_TRUE(std::filesystem::exists(backup));
    } else if (c.backup == kNotCalibration) {
      // The text is well formed, but its file ID 196609 is 0x30001, while the calibration has
      // 0x20000. Only a check of what kind of file it is can refuse it.
      std::ofstream(backup, std::ios::binary) << "196609\r\n1\r\n0,-1,3,1\r\nx\r\n";
    }
    // A fresh set of prompts per case holds this case's answer and starts the count of boxes at 0.
    prompts_ = ScriptedPrompts({c.answer});
    auto config = sim::DefaultConfig(Model::QV3310);
    config.start = c.start;
    // The calibration is the first file in the default flash, so erasing that entry gives a unit
    // with nothing to back up.
    if (!c.unitHasCalibration) config.flashFiles.erase(config.flashFiles.begin());
    auto& device = Identify(config);
    const std::string flashBefore = unit_->flash();
    device.ASetFirmwareForUpgrade(Version(PackageFor(Model::QV3310)), false);
    device.AUpgradeUnit(&controller_, c.settings);
    EXPECT_EQ(device.unitInfo().DeviceStatus, c.status);
    EXPECT_EQ(device.unitInfo().Errors, c.errors);
    EXPECT_EQ(device.unitInfo().Warnings, c.warnings);
    EXPECT_EQ(prompts_.boxes().size(), c.questions);
    if (c.status == kStatusUpdated) {
      EXPECT_EQ(UnitFiles()[2], sim::CalibrationFile(kUnitId));
    } else {
      EXPECT_TRUE(unit_->flash() == flashBefore);  // refused before anything was erased
    }
  }
}

// The calibration is compared twice. Before the erase, the backup on disk has to match what was
// read from the unit, so a changed backup leaves the flash as it was. After the rewrite, the
// unit's copy has to match the backup, so a bit lost in storing is reported although the flash has
// already been rewritten.
TEST_F(Upgrade, CalibrationMustReadBackAsTheBackup) {
  const std::string backup = GetAppFolder(AppFolderBackup) + "/" + kUnitId + ".apf";
  auto readFile = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  struct Case {
    const char* name;
    bool corruptOnWrite;
    bool backupChangedOnDisk;
    int32_t status;
    std::vector<std::string> errors;
  } cases[] = {
      {"clean", false, false, kStatusUpdated, {}},
      {"a bit lost as the unit stores it",
       true,
       false,
       kStatusErrors,
       {"Calibration read back from the unit differs from the backup " + backup}},
      {"backup changed since identification",
       false,
       true,
       kStatusErrors,
       {"Flash setup failed - Calibration backup " + backup +
        " differs from the calibration read from the unit"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto config = sim::DefaultConfig(Model::QV3310);
    config.faults.corruptCalibration = c.corruptOnWrite;
    auto& device = Identify(config);
    if (c.backupChangedOnDisk) {
      std::string text = readFile(backup);
      // Replacing 1000 with 1001 keeps the length the same, so the file still reads correctly and
      // differs only in a value.
      const size_t at = text.find("1000");
      ASSERT_NE(at, std::string::npos);
      std::ofstream(backup, std::ios::binary) << text.replace(at, 4, "1001");
    }
    const std::string backupBefore = readFile(backup);
    const std::string flashBefore = unit_->flash();
    device.ASetFirmwareForUpgrade(Version(PackageFor(Model::QV3310)), false);
    device.AUpgradeUnit(&controller_, "");
    EXPECT_EQ(device.unitInfo().DeviceStatus, c.status);
    EXPECT_EQ(device.unitInfo().Errors, c.errors);
    // The backup must come through each case unchanged, above all where the unit's own copy has
    // turned out bad.
    EXPECT_EQ(readFile(backup), backupBefore);
    if (c.backupChangedOnDisk) {
      EXPECT_TRUE(unit_->flash() == flashBefore);  // refused before anything was erased
    }
    if (c.status == kStatusUpdated) {
      EXPECT_EQ(UnitFiles()[2], sim::CalibrationFile(kUnitId));
    }
  }
}

TEST_F(Upgrade, UnitIdThatIsNoFileNameNamesNoBackup) {
  // A QV-3360 takes its unit ID from the bootloader unchecked; a calibration file where that ID
  // would point must not be offered or written to the unit.
  struct Case {
    std::string settings;
    std::string error;
  } cases[] = {
      {"UseBackupUPD",
       "Unable to locate UPD backup with 'UseBackupUDP' option specified - setup aborted"},
      {"",
       "Unable to backup calibration information on second attempt, and no previous backup "
       "detected - Cannot backup UDP without reading the UnitID first! - setup aborted"},
  };
  // The two settings reach the backup by different ways, the option and the second attempt, and
  // both have to refuse the ID.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings);
    auto config = sim::DefaultConfig(Model::QV3360);
    config.start = sim::StartMode::Bootloader;
    config.faults.answerOverrides["CGPI"] = "../stray";
    auto& device = Identify(config);
    // The test means something only if the odd ID really got into the record, so this is asserted.
    ASSERT_EQ(device.unitInfo().UnitID, "../stray");
    // With this ID the backup path would be "../stray.apf" seen from the backup folder, one level
    // up. A valid calibration is put there, so a refusal cannot be due to a missing or unreadable
    // file.
    std::ofstream(GetAppFolder(AppFolderBackup) + "/../stray.apf", std::ios::binary)
        << CalibrationTextForm();
    const std::string flashBefore = unit_->flash();
    device.ASetFirmwareForUpgrade(Version(PackageFor(Model::QV3360)), false);
    device.AUpgradeUnit(&controller_, c.settings);
    EXPECT_EQ(device.unitInfo().Errors, std::vector<std::string>{c.error});
    EXPECT_TRUE(prompts_.boxes().empty());
    EXPECT_TRUE(unit_->flash() == flashBefore);
  }
}

// Works in two passes: an undisturbed upgrade shows at which position the read in question is
// sent, then a second unit gets the same upgrade with that one command dropped. The position holds
// only while both runs send the same commands.
TEST_F(Upgrade, CheckAfterTheRewriteUsesOnlyWhatItReads) {
  // The same release again; the check's read of the version information is lost, so the
  // release before the rewrite must not stand in for it.
  PackageContents contents = TypicalPackage(3);
  // With the image the unit already has, a value left from before the rewrite would look like a
  // correct result.
  contents.image = 102;
  contents.display = "1.02A";
  auto version = Version(contents);
  auto& clean = Identify(sim::DefaultConfig(Model::QV3360));
  clean.ASetFirmwareForUpgrade(version, false);
  clean.AUpgradeUnit(&controller_, "");
  ASSERT_EQ(clean.unitInfo().DeviceStatus, kStatusUpdated);
  // The last two reads of the check are the version and the bootloader information headers.
  const auto commands = unit_->commands();
  std::vector<int64_t> reads;
  for (size_t i = 0; i < commands.size(); ++i) {
    // Dropped commands are counted from 1 and the list from 0, so a read at index 41 is noted as
    // 42.
    if (commands[i].starts_with("FR")) reads.push_back(static_cast<int64_t>(i) + 1);
  }
  ASSERT_GE(reads.size(), 2u);

  auto config = sim::DefaultConfig(Model::QV3360);
  // The last read but one is the version information; the bootloader information after it still
  // arrives.
  config.faults.dropCommands = {reads[reads.size() - 2]};
  auto& device = Identify(config);
  device.ASetFirmwareForUpgrade(version, false);
  device.AUpgradeUnit(&controller_, "");
  EXPECT_EQ(device.unitInfo().Errors,
            std::vector<std::string>{"Failed to verify flash memory contents after setup operation "
                                     "- Unable to verify flash version - flash version hasn't been "
                                     "read"});
  // The old number has been cleared, so the failed read leaves -1 and not 102.
  EXPECT_EQ(device.unitInfo().ImageNumber, -1);
}

TEST_F(Upgrade, OlderBackupQuestionShowsTheFileTime) {
  const std::string backup = GetAppFolder(AppFolderBackup) + "/" + kUnitId + ".apf";
  // This identification is there to write the backup whose file time is changed below.
  Identify(sim::DefaultConfig(Model::QV3310));
  std::tm tm{};
  tm.tm_year = 2009 - 1900;
  // Months count from 0, so 2 is March.
  tm.tm_mon = 2;
  tm.tm_mday = 5;
  tm.tm_hour = 14;
  tm.tm_min = 3;
  tm.tm_sec = 7;
  tm.tm_isdst = -1;
  const auto when = std::chrono::system_clock::from_time_t(std::mktime(&tm));
  // File times use a clock of their own, so the system time has to be converted before it is set.
  std::filesystem::last_write_time(backup, std::chrono::file_clock::from_sys(when));
  auto config = sim::DefaultConfig(Model::QV3310);
  config.start = sim::StartMode::Bootloader;
  // Without a calibration in the flash the second attempt fails, which is what brings up the
  // question about the older backup.
  config.flashFiles.erase(config.flashFiles.begin());
  auto& device = Identify(config);
  device.ASetFirmwareForUpgrade(Version(PackageFor(Model::QV3310)), false);
  device.AUpgradeUnit(&controller_, "");
  // Asserted because the next line takes the first box, which would not exist if no question had
  // been asked.
  ASSERT_EQ(prompts_.boxes().size(), 1u);
  const auto& box = prompts_.boxes()[0];
  EXPECT_EQ(box.title, "Use older calibration backup?");
  EXPECT_EQ(box.buttons, MsgButtons::YesNo);
  // The whole text is compared, double space and CR LF pairs included, and the date in it has to
  // be the file's time and not the time of the run.
  EXPECT_EQ(box.text,
            "This setup application was unable to backup the calibration information from the "
            "device however  a previous backup of this calibration information has been detected "
            "saved on March 05,2009 at 14:03:07.\r\n\r\nDo you want to continue the setup using "
            "this calibration information? WARNING: If this calibration is outdated the precision "
            "of the device may be compromised!");
}

}  // namespace
}  // namespace qv::test
