// Speed changes and the catch of the bootloader after a restart.
#include "com_generic.h"
#include "device_common.h"
#include "timing.h"

namespace qv {

namespace {

// These limits are in milliseconds: BoostBaud and InterceptBootloader use the pauses to give the
// unit time to change speed, and the banner wait bounds the catch after a restart.
constexpr int32_t kBoostPauseMs = 100;
constexpr int32_t kInterceptPauseMs = 200;
constexpr int32_t kBannerWaitMs = 5000;
constexpr const char* kBootBanner = "ABL1\r";

}  // namespace

// Off the serial port there is no speed to raise, so this succeeds without sending anything. On
// it, success needs the port to reopen and the greeting to contain the profile's banner.
bool clsQVDeviceCommon::BoostBaud(std::string& error) {
  if (!OnSerialPort()) return true;
  SendUnwaited(">HN27=4");
  // The profile decides only on which side of the pause the port closes; both ways the pause falls
  // between the speed command and the reopening.
  if (profile_.boostPausesBeforeClose) {
    A_Delay(clock(), kBoostPauseMs);
    com_->A_ComClose();
  } else {
    com_->A_ComClose();
    A_Delay(clock(), kBoostPauseMs);
  }
  std::string reason;
  if (!Reopen("BAUD=115200\r\n", reason)) {
    error = "Couldn't reopen communication channel after changing baud rate to 115200";
    return false;
  }
  com_->A_FlushBuffers();
  std::string answer;
  if (!Send("?HS2", answer, reason)) {
    error = "Couldn't re-estabish communications with unit at 115200 baud";
    if (profile_.boostKeepsChannelReason) error += " - " + reason;
    return false;
  }
  if (answer.find(profile_.banner) == std::string::npos) {
    error = "Unrecognized response after changing to 115200 baud - " + answer;
    return false;
  }
  return true;
}

bool clsQVDeviceCommon::InterceptBootloader(std::string& error) {
  SendUnwaited(">HN27=0");
  A_DelayYielding(clock(), kInterceptPauseMs);
  std::string reason;
  if (!Reopen("BAUD=9600", reason)) {
    error = "Unable to re-open the communications channel after baud rate change";
    return false;
  }
  SendUnwaited(">HN11=1");
  // The mode stays unknown unless the catch succeeds, so after a failure
  // ReturnUnitToNormalOperation sends the unit nothing.
  info_.ExecMode = kExecUnknown;
  std::string answer;
  // CGMD goes out only once the banner has arrived, and its answer must equal the model number
  // exactly, not merely contain it.
  if (com_->A_WaitForText(kBootBanner, kBannerWaitMs, true) && Send("CGMD", answer, reason) &&
      answer == profile_.modelNumber) {
    info_.ExecMode = kExecBootloader;
    return true;
  }
  error = "Unable to intercept the bootloader";
  return false;
}

}  // namespace qv
