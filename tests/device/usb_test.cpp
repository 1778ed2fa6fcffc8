// Units on an FTDI USB converter: the link keeps its speed, so nothing is boosted or reopened
// at another speed.
#include <gtest/gtest.h>

#include "device_types.h"
#include "emulated_unit.h"
#include "sim_ftdi.h"
#include "version_package.h"

namespace qv::test {
namespace {

// Answers false to each progress report and discards its texts and value, so the test judges the
// upgrade by the unit's record and by what the unit heard.
class Quiet final : public UpgradeController {
 public:
  bool A_ReportUpgradeProgress(const std::string&, const std::string&, float) override {
    return false;
  }
};

class OnUsb : public EmulatedUnitTest {
 protected:
  // Builds a fresh chain of converter, instrument, channel and device for one model and returns
  // the device once it has been initialised over the channel. The reference stays good until the
  // next call or the teardown, since device_ owns the object.
  clsQVDeviceCommon& IdentifyOnUsb(sim::Model model) {
    device_.reset();  // the old device and channel use the old converter
    com_.reset();
    ports_ = std::make_unique<sim::SimPortProvider>(clock_);
    unit_ = std::make_unique<sim::Instrument>(sim::DefaultConfig(model));
    // Assigning here destroys the previous converter, which is why com_ had to be emptied first:
    // it was given a bare pointer to it.
    usb_ = std::make_unique<sim::SimFtdi>(clock_);
    usb_->attach("SN14A001", DeviceTypeName(static_cast<int32_t>(model)), *unit_);
    com_ = std::make_shared<cls_QVComGeneric>(clock_, *ports_, usb_.get());
    std::string error;
    // The part after USB- has to be the serial number attached above, and BAUD is the rate the
    // test expects to find unchanged at the end.
    EXPECT_TRUE(com_->A_ComOpen("LINK=USB-SN14A001\r\nBAUD=9600\r\nTIMEOUT=1000", error)) << error;
    device_ = CreateDevice(static_cast<int32_t>(model), prompts_);
    device_->AInitializeCom(com_);
    return *device_;
  }
  void TearDown() override {
    // The converter is released after the base class teardown, because the channel was opened on a
    // bare pointer to it.
    EmulatedUnitTest::TearDown();
    usb_.reset();
  }
  std::unique_ptr<sim::SimFtdi> usb_;
};

TEST_F(OnUsb, IdentifyAndUpgradeWithoutSpeedChanges) {
  for (sim::Model model : {sim::Model::QV3310, sim::Model::QV3360}) {
    SCOPED_TRACE(static_cast<int>(model));
    auto& device = IdentifyOnUsb(model);
    EXPECT_EQ(device.unitInfo().Errors, std::vector<std::string>{});
    EXPECT_EQ(device.unitInfo().FlashFiles.size(), 3u);
    // Each model gets its own folder, so the files of one package don't mix with those of the
    // next.
    device.ASetFirmwareForUpgrade(
        MakeVersion(temp_.str() + "/v" + std::to_string(static_cast<int>(model)),
                    TypicalPackage(static_cast<int32_t>(model))),
        false);
    Quiet controller;
    device.AUpgradeUnit(&controller, "");
    EXPECT_EQ(device.unitInfo().Errors, std::vector<std::string>{});
    EXPECT_EQ(device.unitInfo().DeviceStatus, kStatusUpdated);
    // Neither text may have reached the unit, and its rate must still be the 9600 used when
    // opening.
    EXPECT_FALSE(UnitHeard(">HN27=4"));
    EXPECT_FALSE(UnitHeard("CCB4"));
    EXPECT_EQ(unit_->baud(), 9600);
  }
}

}  // namespace
}  // namespace qv::test
