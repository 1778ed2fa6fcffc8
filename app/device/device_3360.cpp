// The QV-3360: identified in its bootloader, its flash protocol chosen by bootloader revision.
#include "com_generic.h"
#include "device_models.h"
#include "timing.h"

namespace qv {

namespace {

constexpr int32_t kPollPasses = 100;
constexpr int32_t kFirstPollPauseMs = 10;
constexpr int32_t kPollPauseMs = 80;
constexpr int32_t kPollsPerCommand = 5;
constexpr int32_t kBootSettleMs = 1000;
constexpr const char* kFlash2Revision = "0001";

void YieldOnce(Clock& clock) {
  clock.serveFor(0, nullptr);
}

}  // namespace

// Both routes end in the bootloader. A unit running its application is asked for its product info
// first, then restarted and caught; one that does not answer as an application is probed as a
// bootloader directly. Each failure returns early, before the flash is touched.
void clsQVDevice3360::AInitializeCom(std::shared_ptr<cls_QVComGeneric> com) {
  com_ = std::move(com);
  ResetUnitInfo();
  if (!com_) {
    AddError("Unable to locate or initialize communications with device");
    return;
  }
  std::string answer, reason;

  if (ProbeApplication()) {
    info_.ExecMode = kExecApplication;
    if (!ReadProductInfo(reason)) {
      AddError("Error reading product info from unit - " + reason);
      return;
    }
    SendUnwaited(">HN11=1");
    // Between the restart command and the bootloader's answer neither mode is certain, so a
    // failure here leaves the mode unknown.
    info_.ExecMode = kExecUnknown;
    if (!CatchBootloaderAfterRestart()) {
      AddError("No response from bootloader ");
      return;
    }
    // The polling sent CGMD without waiting for answers, so late replies are flushed before the
    // same question is asked properly.
    com_->A_FlushBuffers();
    if (!Send("CGMD", answer, reason)) {
      AddError("Failed to intercept bootloader " + reason);
      return;
    }
    if (answer != profile_.modelNumber) {
      AddError("Unknown bootloader detected (" + answer +
               ") unable to continue with initialization!");
      return;
    }
  } else {
    if (!ProbeBootloader()) return;
  }

  info_.ExecMode = kExecBootloader;
  if (!ReadBootloaderCodes(false)) return;
  InventoryFlash();
  // This status is set even when InventoryFlash returns false, because an unreachable flash counts
  // as a warning and not as a failed identification.
  info_.DeviceStatus = kStatusNoFirmware;
}

// The pauses add up to at most 10 + 99 * 80 = 7930 ms. CGMD is sent on every fifth pass, 20 times
// in all, and each pass searches whatever text has arrived so far.
bool clsQVDevice3360::CatchBootloaderAfterRestart() {
  for (int32_t pass = 1; pass <= kPollPasses; ++pass) {
    A_Delay(clock(), pass == 1 ? kFirstPollPauseMs : kPollPauseMs);
    if (pass % kPollsPerCommand == 0) SendUnwaited("CGMD");
    YieldOnce(clock());
    if (com_->Response().find(profile_.modelNumber) != std::string::npos) {
      YieldOnce(clock());
      A_Delay(clock(), kBootSettleMs);
      return true;
    }
  }
  return false;
}

// The old flash object is unlinked and dropped before the revision is checked, so a refused
// revision leaves no flash object behind.
bool clsQVDevice3360::LinkFlash(std::string& error) {
  if (flash_) flash_->Unlink();
  flash_.reset();
  if (info_.IDCode != kFlash2Revision) {
    error = "Cannot determine Flash File System Version for bootloader revision " + info_.IDCode;
    return false;
  }
  return LinkFlashVersion2(error);
}

}  // namespace qv
