// A version made by the builder, imported into the database, upgraded onto an emulated unit and
// verified there.
#include <gtest/gtest.h>

#include <filesystem>

#include "emulated_unit.h"
#include "flash_image.h"
#include "run_program.h"
#include "version_builder.h"
#include "version_db.h"
#include "version_package.h"

namespace fs = std::filesystem;

namespace qv::test {
namespace {

class NoProgressShown final : public UpgradeController {
 public:
  bool A_ReportUpgradeProgress(const std::string&, const std::string&, float) override {
    return false;
  }
};

class BuildToUnit : public EmulatedUnitTest {
 protected:
  // Firmware files as an author has them: a boot application, two applications (the second
  // named secondApp), a script. Returns their folder.
  std::string AuthorFiles(const std::string& secondApp) {
    const std::string pkg = temp_.str() + "/pkg";
    MakeVersion(pkg, TypicalPackage());
    const std::string src = temp_.str() + "/src";
    fs::create_directories(src);
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"BOOT.X", "3310BOOT.X"},
                                   {"3310R103A.X", "3310R104A.X"},
                                   {"3310R103B.X", secondApp},
                                   {"TESTS.APF", "TESTS.APF"}}) {
      fs::copy_file(pkg + "/" + from, src + "/" + to);
    }
    return src;
  }
  // Upgrades an emulated QV-3310 to the version, checks it, and returns its flash files.
  std::vector<sim::FlashFile> UpgradeUnit(const std::shared_ptr<clsFirmVersion>& version) {
    auto& device = Identify(sim::DefaultConfig(sim::Model::QV3310));
    EXPECT_EQ(device.unitInfo().Errors, std::vector<std::string>{});
    device.ASetFirmwareForUpgrade(version, false);
    device.propSelectedForUpdate(true);
    NoProgressShown controller;
    device.AUpgradeUnit(&controller, "");
    std::string message;
    EXPECT_EQ(device.propDeviceStatus(message), kStatusUpdated);
    EXPECT_EQ(message, "Updated successfully");
    EXPECT_EQ(device.unitInfo().Errors, std::vector<std::string>{});
    EXPECT_EQ(device.unitInfo().ImageNumber, version->prop_ImageNumber());
    EXPECT_EQ(device.unitInfo().VersionDisplay, version->prop_VersionDisplayName());
    device.ASetFirmwareForUpgrade(version, true);
    EXPECT_TRUE(device.AVerifyFirmware(message)) << message;
    std::vector<sim::FlashFile> files;
    std::string error;
    EXPECT_TRUE(sim::ReadFlashFiles(unit_->flash(), files, error)) << error;
    return files;
  }
};

TEST_F(BuildToUnit, BuiltVersionUpgradesAndVerifiesAUnit) {
  const std::string src = AuthorFiles("3310R104B.X");

  clsVersionDB db;
  std::string error;
  ASSERT_TRUE(db.A_LoadDatabase(GetAppFolder(AppFolderVersions), error)) << error;
  ScriptedPrompts prompts;  // every question answered Yes
  clsVersionBuilder builder(prompts);
  builder.A_LinkToDataBase(&db);
  builder.ChooseSetupDatVersion(kSetupDatVersion1);
  builder.ChooseDeviceType("QV-3310");
  builder.ChooseIDCode("0001");
  ASSERT_EQ(builder.releaseNumber(), "1");
  builder.SetReleaseNumber("104");
  builder.AddSetupFiles(
      {src + "/3310BOOT.X", src + "/3310R104A.X", src + "/3310R104B.X", src + "/TESTS.APF"});
  ASSERT_EQ(builder.versionDisplay(), "1.04A 1.04B 3.310BOOT");  // the boot file's name too
  builder.SetVersionDisplay("1.04A 1.04B");
  builder.ChooseBootFile("3310BOOT.X");
  builder.SetAppStored(0, false);  // the boot application is not a flash program
  builder.LoadDefaultFinalization();
  const BuildResult result = builder.Build([&](const std::string&, const std::string&) {
    return std::optional<std::string>(temp_.str() + "/x.zip");
  });
  ASSERT_TRUE(result.imported) << result.message;
  EXPECT_EQ(result.archivePath, temp_.str() + "/QV-3310_0001_104.zip");

  const auto version = db.prop_GetVersionBySearch(1, "0001", 104, "");
  ASSERT_TRUE(version);
  // The flash holds the two applications under their derived program numbers, the script and
  // the default finalization's traces.
  const auto files = UpgradeUnit(version);
  std::vector<uint32_t> ids;
  for (const auto& f : files) ids.push_back(f.fileId);
  EXPECT_EQ(ids, (std::vector<uint32_t>{0x10000, 0x10001, 0x20000, 0x30005, 0x20001}));
  EXPECT_EQ(files[0].items[0].data, "QV-3310 Primary Application");
  EXPECT_TRUE(UnitHeard(">HN17=0"));
}

// qvtool build gives an application whose name has no default title (program 2 of a QV-3310)
// its number and title with --app; the archive imports and upgrades a unit.
TEST_F(BuildToUnit, CommandLineBuildWithAppNumbersUpgradesAUnit) {
  const std::string src = AuthorFiles("3310R104C.X");
  const std::string out = temp_.str() + "/out";
  fs::create_directories(out);
  const auto built = RunProgram(QVTOOL_PATH,
                                {"build",
                                 "--model",
                                 "QV-3310",
                                 "--id",
                                 "0001",
                                 "--release",
                                 "104",
                                 "--yes",
                                 "--display",
                                 "1.04A 1.04C",
                                 "--boot",
                                 "3310boot.x",
                                 "--no-store",
                                 "3310BOOT.X",
                                 "--app",
                                 "3310r104c.x=2:Line Tests",
                                 "--default-finalize",
                                 "--out",
                                 out,
                                 src + "/3310BOOT.X",
                                 src + "/3310R104A.X",
                                 src + "/3310R104C.X",
                                 src + "/TESTS.APF"},
                                {{"XDG_DATA_HOME", temp_.str() + "/home"}});
  ASSERT_EQ(built.exitCode, 0) << built.err;
  EXPECT_EQ(built.out, out + "/QV-3310_0001_104.zip\n");

  clsVersionDB db;
  std::string error;
  ASSERT_TRUE(db.A_LoadDatabase(GetAppFolder(AppFolderVersions), error)) << error;
  ASSERT_TRUE(db.A_ImportVersionFromFile(out + "/QV-3310_0001_104.zip", error)) << error;
  const auto version = db.prop_GetVersionBySearch(1, "0001", 104, "");
  ASSERT_TRUE(version);
  const auto files = UpgradeUnit(version);
  ASSERT_GE(files.size(), 2u);
  EXPECT_EQ(files[1].fileId, 0x10002u);
  EXPECT_EQ(files[1].items[0].data, "Line Tests");
}

}  // namespace
}  // namespace qv::test
