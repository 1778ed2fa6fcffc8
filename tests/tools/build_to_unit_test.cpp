// A version made by the builder, imported into the database, upgraded onto an emulated unit and
// verified there.
#include <gtest/gtest.h>

#include <filesystem>

#include "emulated_unit.h"
#include "flash_image.h"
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

using BuildToUnit = EmulatedUnitTest;

TEST_F(BuildToUnit, BuiltVersionUpgradesAndVerifiesAUnit) {
  // Firmware files as an author has them: a boot application, two applications, a script.
  const std::string pkg = temp_.str() + "/pkg";
  MakeVersion(pkg, TypicalPackage());
  const std::string src = temp_.str() + "/src";
  fs::create_directories(src);
  for (const auto& [from, to] : {std::pair{"BOOT.X", "3310BOOT.X"},
                                 {"3310R103A.X", "3310R104A.X"},
                                 {"3310R103B.X", "3310R104B.X"},
                                 {"TESTS.APF", "TESTS.APF"}}) {
    fs::copy_file(pkg + "/" + from, src + "/" + to);
  }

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
  auto& device = Identify(sim::DefaultConfig(sim::Model::QV3310));
  ASSERT_EQ(device.unitInfo().Errors, std::vector<std::string>{});
  device.ASetFirmwareForUpgrade(version, false);
  device.propSelectedForUpdate(true);
  NoProgressShown controller;
  device.AUpgradeUnit(&controller, "");
  std::string message;
  EXPECT_EQ(device.propDeviceStatus(message), kStatusUpdated);
  EXPECT_EQ(message, "Updated successfully");
  EXPECT_EQ(device.unitInfo().Errors, std::vector<std::string>{});
  EXPECT_EQ(device.unitInfo().ImageNumber, 104);
  EXPECT_EQ(device.unitInfo().VersionDisplay, "1.04A 1.04B");

  // The flash holds the two applications under their derived program numbers, the script and
  // the default finalization's traces.
  std::vector<sim::FlashFile> files;
  ASSERT_TRUE(sim::ReadFlashFiles(unit_->flash(), files, error)) << error;
  std::vector<uint32_t> ids;
  for (const auto& f : files) ids.push_back(f.fileId);
  EXPECT_EQ(ids, (std::vector<uint32_t>{0x10000, 0x10001, 0x20000, 0x30005, 0x20001}));
  EXPECT_EQ(files[0].items[0].data, "QV-3310 Primary Application");
  EXPECT_TRUE(UnitHeard(">HN17=0"));

  device.ASetFirmwareForUpgrade(version, true);
  EXPECT_TRUE(device.AVerifyFirmware(message)) << message;
}

}  // namespace
}  // namespace qv::test
