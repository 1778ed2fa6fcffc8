/*
 * Checks the flash inventory that identification takes and what is built on it: the calibration
 * backup on disk, the version text, the comparison with a firmware package, and the rules for
 * assigning a package to a device. Tests shape the unit through its config and the package through
 * PackageContents, then call Identify, ASetFirmwareForUpgrade and AVerifyFirmware in that order,
 * as verification needs both an inventory and a package. Backups lie under the test's temporary
 * folder and outlast a single Identify, so tests that identify repeatedly rely on what the earlier
 * runs left there.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "emulated_unit.h"
#include "flash_image.h"
#include "version_package.h"

namespace qv::test {
namespace {

using sim::Model;

const char* kUnitId = "10A3F00000000001";
const char* kDate = "5 Mar 2009, 14:03:07";

// A package that matches the factory state of an emulated QV-3310 (release 102).
PackageContents FactoryPackage() {
  // Must stay in step with sim::DefaultConfig. Tests alter one part of it at a time, so that a
  // reported problem can only stem from that part.
  PackageContents contents;
  contents.image = 102;
  contents.display = "1.02A";
  contents.apps = {{1, "QV-3310 Main Application", "3310R102A.X"}};
  return contents;
}

class Inventory : public EmulatedUnitTest {
 protected:
  std::shared_ptr<clsFirmVersion> Version(const PackageContents& contents) {
    // The counter gives each package a folder of its own (v1, v2 and so on), so files of an
    // earlier package cannot mix with a later one.
    return MakeVersion(temp_.str() + "/v" + std::to_string(++versions_), contents);
  }
  int versions_ = 0;
};

TEST_F(Inventory, CalibrationBackupReplacesTheOldOneOnlyWhenComplete) {
  const std::string backup = BackupPath(kUnitId);
  // temp_.write takes a path relative to the temporary folder, so the folder's name and the slash
  // after it are cut off: with a root of /tmp/x, /tmp/x/a/b becomes a/b. This holds only while
  // backups are kept below that folder.
  temp_.write(backup.substr(temp_.str().size() + 1), "old calibration");
  // A write that cannot complete: the aside file cannot be created.
  std::filesystem::create_directory(backup + ".new");
  auto& device = Identify(sim::DefaultConfig(Model::QV3310));
  ASSERT_EQ(device.unitInfo().Warnings.size(), 1u);
  // Only the start is compared, because the text after it depends on the cause of the failure.
  EXPECT_TRUE(device.unitInfo().Warnings[0].starts_with(
      "Unable to backup device calibration on first attempt (Cannot copy UDP to disk - Error in "
      "saving file to disk:  "))
      << device.unitInfo().Warnings[0];
  EXPECT_FALSE(device.unitInfo().CalibrationSaved);
  // The new data goes to the .new file first, so a failure there leaves the old backup as it was.
  EXPECT_EQ(ReadFile(backup), "old calibration");

  // The blocking directory is empty, so a plain remove is enough. The next identification can then
  // write its file and replace the backup.
  std::filesystem::remove(backup + ".new");
  auto& again = Identify(sim::DefaultConfig(Model::QV3310));
  EXPECT_TRUE(again.unitInfo().CalibrationSaved);
  EXPECT_EQ(ReadFile(backup), CalibrationTextForm());
  EXPECT_FALSE(std::filesystem::exists(backup + ".new"));
}

TEST_F(Inventory, ACalibrationUnlikeTheBackupKeepsTheEarlierBackupAside) {
  // A unit whose calibration was damaged (a store that failed) must not cost the good backup.
  const std::string backup = BackupPath(kUnitId), earlier = backup + ".prev";
  // Builds a unit whose calibration file, the first in flash, has a given value in item 10. If no
  // item had that ID the value would go nowhere, and the third step below would fail.
  auto unitWithSetting = [](const std::string& value) {
    auto config = sim::DefaultConfig(Model::QV3310);
    for (auto& item : config.flashFiles.at(0).items) {
      if (item.id == 10) item.data = value;
    }
    return config;
  };
  struct Step {
    const char* setting;
    bool keptAside;
  };
  // Nothing before; the same calibration again; a changed one; the changed one again.
  std::string good;
  // Step three moves the 1000 backup to .prev and stores 1001. Step four matches the current
  // backup, so .prev must still hold 1000; moving files on every run would overwrite the good copy
  // with 1001.
  for (const Step& step : {Step{"1000", false}, {"1000", false}, {"1001", true}, {"1001", true}}) {
    SCOPED_TRACE(step.setting);
    ASSERT_TRUE(Identify(unitWithSetting(step.setting)).unitInfo().CalibrationSaved);
    EXPECT_EQ(ReadFile(backup), CalibrationTextForm());
    // Captured in the first step only, as the reference for .prev in the last two.
    if (good.empty()) good = ReadFile(backup);
    EXPECT_EQ(std::filesystem::exists(earlier), step.keptAside);
    if (step.keptAside) {
      EXPECT_EQ(ReadFile(earlier), good);
    }
  }
}

TEST_F(Inventory, UnreadableDirectoryEntryKeepsStatusZeroAndTheOthersAreRead) {
  auto config = sim::DefaultConfig(Model::QV3310);
  // The second file's header read (FR of its block) gets no answer.
  auto& device = Identify(config);
  ASSERT_EQ(device.unitInfo().FlashFiles.size(), 3u);
  const auto commands = unit_->commands();
  // Find the read command of the application file and lose it on a second identification.
  int64_t index = 0, appRead = 0, seen = 0;
  for (const auto& c : commands) {
    ++index;
    if (c.starts_with("FL")) ++seen;
    if (seen == 3 && appRead == 0) appRead = index;  // directory, calibration, application
  }
  // Zero would mean that fewer than three FL commands were sent, and the second run would then
  // lose nothing.
  ASSERT_GT(appRead, 0);
  // Relies on the same config producing the same commands again up to this point.
  config.faults.dropCommands = {appRead};
  auto& again = Identify(config);
  const auto& files = again.unitInfo().FlashFiles;
  ASSERT_EQ(files.size(), 3u);
  // Status 0 marks an entry whose contents were not read. Its type and number are still valid
  // because they come from the directory.
  EXPECT_EQ(files[1].Status, 0);
  EXPECT_EQ(files[1].Name, "");
  EXPECT_TRUE(files[1].Items.empty());
  // The directory still tells which file it is.
  EXPECT_EQ(files[1].FileType, kFileTypeApplication);
  EXPECT_EQ(files[1].FileNumber, 1);
  EXPECT_EQ(files[0].Title, "Unit Parameter Data File");
  EXPECT_EQ(files[2].Title, "Flash Version Information");
  // The image number comes from the version file, which is read after the lost one, so this shows
  // that reading went on.
  EXPECT_EQ(again.unitInfo().ImageNumber, 102);
}

TEST_F(Inventory, VersionDisplayFromApplicationNamesWhenTheImageIsUnknown) {
  auto config = sim::DefaultConfig(Model::QV3310);
  // Image 0 makes the display text the stored "Old" plus one part for each application.
  // 3310R102A.X gives 1.02A; 3310R10.X has too few digits and 4480R102A.X belongs to another
  // model, so both give question marks.
  config.flashFiles = {sim::CalibrationFile(kUnitId), sim::VersionInfoFile(0, "Old", "", kDate),
                       sim::ApplicationFile(1, "Main", "3310R102A.X", kDate, "00"),
                       sim::ApplicationFile(2, "Tests", "3310R10.X", kDate, "00"),
                       sim::ApplicationFile(3, "Other", "4480R102A.X", kDate, "00")};
  auto& device = Identify(config);
  EXPECT_EQ(device.unitInfo().ImageNumber, 0);
  EXPECT_EQ(device.unitInfo().VersionDisplay, "Old 1.02A ?.?? ?.??");
  // The literal is split because two question marks followed by a closing parenthesis form a
  // trigraph, which older C++ rules turn into a closing bracket.
  EXPECT_EQ(device.propCurrentVersions(),
            "Release 0  (Old 1.02A ?.?? ?.?"
            "?)");
}

TEST_F(Inventory, VerifyFirmwareProblemLists) {
  const std::string longTitle(70, 'T');
  // Keeps the factory release and image, so that the comparison gets as far as the application
  // files.
  auto withApps = [](std::vector<PackageApp> apps) {
    PackageContents contents = FactoryPackage();
    contents.apps = std::move(apps);
    return contents;
  };
  // Each case pairs a change to the unit with a package and the full message expected. Problems
  // are joined by line breaks in package order, with none at the end. One file in flash satisfies
  // one package entry only, so a package that lists 3310R102A.X twice reports it missing once.
  struct Case {
    const char* name;
    std::function<void(sim::InstrumentConfig&)> unit;
    PackageContents package;
    bool ok;
    std::string message;
  } cases[] = {
      {"the factory package", [](auto&) {}, FactoryPackage(), true, ""},
      {"another release type", [](auto&) {},
       [] {
         auto s = FactoryPackage();
         s.release = "beta";
         return s;
       }(),
       false, "Device firmware is release type '' but firmware version is release type 'beta'"},
      {"another release", [](auto&) {}, TypicalPackage(), false,
       "Device version is release 102 but firmware is release 103"},
      {"two application files missing, in package order", [](auto&) {},
       withApps({{2, "B", "3310R102B.X"},
                 {1, "QV-3310 Main Application", "3310R102A.X"},
                 {3, "C", "3310R102C.X"}}),
       false, "3310R102B.X is missing.\r\n3310R102C.X is missing."},
      {"the same file twice needs two entries", [](auto&) {},
       withApps({{1, "QV-3310 Main Application", "3310R102A.X"},
                 {1, "QV-3310 Main Application", "3310R102A.X"}}),
       false, "3310R102A.X is missing."},
      {"names compared without letter case", [](auto&) {},
       withApps({{1, "qv-3310 main application", "3310r102a.x"}}), true, ""},
      {"a long title as flash stores it",
       [&](auto& c) {
         c.flashFiles = {sim::CalibrationFile(kUnitId),
                         sim::VersionInfoFile(102, "1.02A", "", kDate),
                         sim::ApplicationFile(1, longTitle, "3310R102A.X", kDate, "00")};
       },
       withApps({{1, longTitle, "3310R102A.X"}}), true, ""},
      {"script, calibration missing",
       [](auto& c) {
         // Leaves out the calibration file. That must not count as an identification error, which
         // the assertion in the loop confirms; verification reports it, after the missing script.
         c.flashFiles = {
             sim::VersionInfoFile(102, "1.02A", "", kDate),
             sim::ApplicationFile(1, "QV-3310 Main Application", "3310R102A.X", kDate, "00")};
       },
       [] {
         auto s = FactoryPackage();
         s.scripts = {{"TESTS.APF", 0x30005}};
         return s;
       }(),
       false, "TESTS.APF is missing\r\nCalibration Information is missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto config = sim::DefaultConfig(Model::QV3310);
    c.unit(config);
    auto& device = Identify(config);
    ASSERT_EQ(device.unitInfo().Errors, std::vector<std::string>{});
    device.ASetFirmwareForUpgrade(Version(c.package), false);
    // Starts with leftover text, so the successful cases also prove that the message is cleared.
    std::string message = "stale";
    EXPECT_EQ(device.AVerifyFirmware(message), c.ok);
    EXPECT_EQ(message, c.message);
  }
}

TEST_F(Inventory, VerifyFirmwareFailsAtOnce) {
  auto& device = Identify(sim::DefaultConfig(Model::QV3310));
  std::string message;
  EXPECT_FALSE(device.AVerifyFirmware(message));
  EXPECT_EQ(message, "No firmware is selected");

  // A version object into which no package was loaded: it counts as selected, so the failure comes
  // one step later than with no firmware.
  device.ASetFirmwareForUpgrade(std::make_shared<clsFirmVersion>(), false);
  EXPECT_FALSE(device.AVerifyFirmware(message));
  EXPECT_EQ(message, "Unable to extract setup information from selected firmware version");

  PackageContents contents = FactoryPackage();
  contents.scripts = {{"TESTS.APF", 0x30005}};
  const std::string folder = temp_.str() + "/gone";
  device.ASetFirmwareForUpgrade(MakeVersion(folder, contents), false);
  // Removed only after the package was made, so the setup information is still there and the
  // failure arises on loading the script.
  std::filesystem::remove(folder + "/TESTS.APF");
  EXPECT_FALSE(device.AVerifyFirmware(message));
  EXPECT_TRUE(
      message.starts_with("Unable to load TESTS.APF for verification - Error in reading "
                          "file info:  "))
      << message;
}

TEST_F(Inventory, VerifyFirmwareOnAUnitIdentifiedInItsBootloader) {
  auto config = sim::DefaultConfig(Model::QV3310);
  // A QV-3310 gives no access to its flash from the bootloader, so there is no inventory. The
  // message must say so instead of listing every file as missing.
  config.start = sim::StartMode::Bootloader;
  auto& device = Identify(config);
  device.ASetFirmwareForUpgrade(Version(FactoryPackage()), false);
  std::string message;
  EXPECT_FALSE(device.AVerifyFirmware(message));
  EXPECT_EQ(message, "Unable to verify flash version - flash version hasn't been read");
}

class FirmwareAssignment : public EmulatedUnitTest {};

TEST_F(FirmwareAssignment, StatusAndSelectionRules) {
  auto firmware = MakeVersion(temp_.str() + "/v", TypicalPackage());
  auto& device = Identify(sim::DefaultConfig(Model::QV3310));
  std::string message;

  device.propSelectedForUpdate(true);  // status 0: ignored
  EXPECT_FALSE(device.propSelectedForUpdate());
  device.ASetFirmwareForUpgrade(firmware, false);
  EXPECT_EQ(device.propDeviceStatus(message), kStatusReady);
  EXPECT_EQ(message, "Release 103  (1.03A)");
  device.propSelectedForUpdate(true);
  EXPECT_TRUE(device.propSelectedForUpdate());
  device.propSelectedForUpdate(false);
  EXPECT_FALSE(device.propSelectedForUpdate());
  // The same package with the second argument true: that flag alone turns the status from ready to
  // up to date.
  device.ASetFirmwareForUpgrade(firmware, true);
  EXPECT_EQ(device.propDeviceStatus(message), kStatusUpToDate);
  device.ASetFirmwareForUpgrade(nullptr, false);
  EXPECT_EQ(device.propDeviceStatus(message), kStatusNoFirmware);
  EXPECT_EQ(device.AGetSelectedFirmware(), nullptr);
}

TEST_F(FirmwareAssignment, DevicesWithErrorsOrUnsupported) {
  auto firmware = MakeVersion(temp_.str() + "/v", TypicalPackage());
  struct Case {
    Model model;
    std::string revision;
    int32_t status;
    // Whether the device holds on to a package assigned in spite of its status. Of these cases
    // only the QV-3360 does.
    bool keepsNewFirmware;
  } cases[] = {{Model::QV3310, "001", kStatusErrors, false},
               {Model::QV4480, "0002", kStatusNotSupported, false},
               {Model::QV3360, "", kStatusErrors, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.model));
    auto config = sim::DefaultConfig(c.model);
    config.start = sim::StartMode::Bootloader;
    // An empty revision in the table stands for a unit that does not answer CGRV.
    if (c.revision.empty()) {
      config.faults.answerOverrides["CGRV"] = "";
    } else {
      config.bootloaderRevision = c.revision;
    }
    auto& device = Identify(config);
    ASSERT_EQ(device.unitInfo().DeviceStatus, c.status);
    device.ASetFirmwareForUpgrade(firmware, false);
    // Assigning a package must not lift an error or unsupported status to ready.
    EXPECT_EQ(device.unitInfo().DeviceStatus, c.status);
    EXPECT_EQ(device.AGetSelectedFirmware() != nullptr, c.keepsNewFirmware);
    // Even the QV-3360, which holds the package, must refuse selection, because its status is not
    // ready.
    device.propSelectedForUpdate(true);
    EXPECT_FALSE(device.propSelectedForUpdate());
    // Dropping a version always works, whatever the status.
    device.ASetFirmwareForUpgrade(nullptr, false);
    EXPECT_EQ(device.AGetSelectedFirmware(), nullptr);
    EXPECT_EQ(device.unitInfo().DeviceStatus, c.status);
  }
}

}  // namespace
}  // namespace qv::test
