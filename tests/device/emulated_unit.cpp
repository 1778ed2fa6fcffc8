/*
 * Builds a chain from an emulated instrument through a simulated port and a communication channel
 * to the device object, and takes it down from the device end, since each part uses the one below
 * it. Plug sets up the lower parts and Identify puts the device on top. Both can be called
 * repeatedly in one test, because Plug first drops the old device and channel.
 */
#include "emulated_unit.h"

#include <algorithm>

#include "flash_image.h"

namespace qv::test {

void EmulatedUnitTest::SetUp() {
  AppFoldersTest::SetUp();
  ASSERT_TRUE(CreateAllAppFolders(prompts_));
}

void EmulatedUnitTest::TearDown() {
  device_.reset();
  com_.reset();
  ports_.reset();
  unit_.reset();
  AppFoldersTest::TearDown();
}

void EmulatedUnitTest::Plug(sim::InstrumentConfig config) {
  device_.reset();
  com_.reset();
  // The old ports go before the old unit they are attached to.
  ports_ = std::make_unique<sim::SimPortProvider>(clock_);
  unit_ = std::make_unique<sim::Instrument>(std::move(config));
  ASSERT_EQ(unit_->setupError(), "");
  ports_->attach(3, *unit_);
  com_ = std::make_shared<cls_QVComGeneric>(clock_, *ports_);
  std::string error;
  ASSERT_TRUE(com_->A_ComOpen("LINK=COM3\r\nBAUD=9600\r\nTIMEOUT=1000", error)) << error;
}

clsQVDeviceCommon& EmulatedUnitTest::Identify(sim::InstrumentConfig config) {
  // The model is read before the configuration is moved away.
  const int32_t type = static_cast<int32_t>(config.model);
  Plug(std::move(config));
  device_ = CreateDevice(type, prompts_);
  device_->AInitializeCom(com_);
  return *device_;
}

std::string EmulatedUnitTest::BackupPath(const std::string& unitId) const {
  return GetAppFolder(AppFolderBackup) + "/" + unitId + ".apf";
}

std::string EmulatedUnitTest::CalibrationTextForm() {
  std::vector<sim::FlashFile> files;
  std::string error;
  EXPECT_TRUE(sim::ReadFlashFiles(unit_->flash(), files, error)) << error;
  for (const auto& f : files) {
    // The text starts with the file id and the item count. An item 5 of type 2 holding ABC then
    // becomes "5,-1,2,3" and a line with ABC.
    if (f.fileId != sim::kSystemFile) continue;
    std::string text = std::to_string(f.fileId) + "\r\n" + std::to_string(f.items.size()) + "\r\n";
    for (const auto& item : f.items) {
      text += std::to_string(item.id) + ",-1," + std::to_string(item.type) + "," +
              std::to_string(item.data.size()) + "\r\n" + item.data + "\r\n";
    }
    return text;
  }
  ADD_FAILURE() << "the unit holds no calibration";
  return "";
}

bool EmulatedUnitTest::UnitHeard(const std::string& command) const {
  const auto commands = unit_->commands();
  return std::find(commands.begin(), commands.end(), command) != commands.end();
}

}  // namespace qv::test
