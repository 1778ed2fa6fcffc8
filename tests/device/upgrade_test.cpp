#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "emulated_unit.h"
#include "flash_image.h"
#include "version_package.h"

namespace qv::test {
namespace {

using sim::Model;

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
    reports.push_back({title, operation, percent});
    return cancelAt && cancelAt(reports.back());
  }
  std::vector<ProgressReport> reports;
  std::function<bool(const ProgressReport&)> cancelAt;
};

PackageSpec PackageFor(Model model) {
  PackageSpec spec = TypicalPackage(static_cast<int32_t>(model));
  if (model != Model::QV3360) spec.finalization = kScript3310;
  return spec;
}

class Upgrade : public EmulatedUnitTest {
 protected:
  std::shared_ptr<clsFirmVersion> Version(const PackageSpec& spec) {
    return MakeVersion(temp_.str() + "/v" + std::to_string(++versions_), spec);
  }
  std::vector<sim::FlashFile> UnitFiles() {
    std::vector<sim::FlashFile> files;
    std::string error;
    EXPECT_TRUE(sim::ReadFlashFiles(unit_->flash(), files, error)) << error;
    return files;
  }
  int versions_ = 0;
  RecordingController controller_;
};

TEST_F(Upgrade, FullUpgradeOfEachModel) {
  for (Model model : {Model::QV3310, Model::QV4480, Model::QV3360}) {
    SCOPED_TRACE(static_cast<int>(model));
    controller_.reports.clear();
    auto& device = Identify(sim::DefaultConfig(model));
    ASSERT_EQ(device.unitInfo().Errors, std::vector<std::string>{});
    const PackageSpec spec = PackageFor(model);
    device.ASetFirmwareForUpgrade(Version(spec), false);
    device.propSelectedForUpdate(true);
    device.AUpgradeUnit(&controller_, "");

    EXPECT_EQ(device.unitInfo().Errors, std::vector<std::string>{});
    EXPECT_EQ(device.unitInfo().Warnings, std::vector<std::string>{});
    std::string message;
    EXPECT_EQ(device.propDeviceStatus(message), kStatusUpdated);
    EXPECT_EQ(message, "Updated successfully");
    EXPECT_EQ(device.unitInfo().ExecMode, kExecBootloader);
    EXPECT_EQ(unit_->mode(), sim::Mode::Bootloader);
    EXPECT_EQ(device.AGetSelectedFirmware(), nullptr);
    EXPECT_FALSE(device.propSelectedForUpdate());
    EXPECT_EQ(device.unitInfo().ImageNumber, 103);
    EXPECT_EQ(device.unitInfo().VersionDisplay, "1.03A");
    EXPECT_EQ(UnitHeard("CCB4"), model != Model::QV3360);

    // The flash holds exactly the package's files, the unit's own calibration and the
    // version information.
    const auto files = UnitFiles();
    std::vector<uint32_t> ids;
    for (const auto& f : files) ids.push_back(f.fileId);
    std::vector<uint32_t> expected{0x10001, 0x10002, 0x20000, 0x30005, 0x20001};
    if (model == Model::QV3360) expected.push_back(0x20002);
    ASSERT_EQ(ids, expected);
    EXPECT_EQ(files[0].items[0].data, spec.apps[0].title);
    EXPECT_EQ(files[0].items[1].data, spec.apps[0].name);
    EXPECT_EQ(files[0].items[3].id, 10);
    EXPECT_EQ(files[1].items[1].data, spec.apps[1].name);
    EXPECT_EQ(files[2], sim::CalibrationFile(kUnitId));
    EXPECT_EQ(files[3].items,
              (std::vector<sim::FlashItem>{{0, 3, "Script TESTS.APF"}, {7, 1, "42"}}));
    const auto& info = files[4].items;
    ASSERT_EQ(info.size(), 5u);
    EXPECT_EQ(info[0], (sim::FlashItem{0, 3, "Flash Version Information"}));
    EXPECT_TRUE(std::regex_match(info[1].data,
                                 std::regex(R"(\d{1,2} [A-Z][a-z]{2} \d{4}, \d\d:\d\d:\d\d)")))
        << info[1].data;
    EXPECT_EQ(info[2], (sim::FlashItem{3, 1, "103"}));
    EXPECT_EQ(info[3], (sim::FlashItem{4, 3, "1.03A"}));
    EXPECT_EQ(info[4], (sim::FlashItem{5, 3, ""}));

    ASSERT_FALSE(controller_.reports.empty());
    EXPECT_EQ(controller_.reports.front().title, "Verifying Setup Package");
    EXPECT_EQ(controller_.reports.front().percent, 0);
    EXPECT_EQ(controller_.reports.back().title, "Setup Complete");
    EXPECT_EQ(controller_.reports.back().percent, 100);
    for (size_t i = 1; i < controller_.reports.size(); ++i) {
      EXPECT_GE(controller_.reports[i].percent, controller_.reports[i - 1].percent)
          << controller_.reports[i].title << " / " << controller_.reports[i].operation;
    }
  }
}

}  // namespace
}  // namespace qv::test
