// The boot application: sent line by line to the bootloader, started, and brought up to speed.
#include "app_object_file.h"
#include "com_generic.h"
#include "device_common.h"
#include "file_read.h"
#include "firm_version.h"
#include "text.h"
#include "timing.h"

namespace qv {

namespace {

constexpr int32_t kBootSpeedPauseMs = 250;
constexpr int32_t kBootStartPauseMs = 1500;
constexpr int32_t kBoostPauseMs = 100;
constexpr const char* kBootTitle = "Loading Primary Firmware Application";

}  // namespace

// Reads the whole file before it touches the link, so a bad file leaves the device as it was. On a
// serial port the speed goes to 115200 for loading, to 9600 once the application has started, and
// back to 115200. error is set when the result is kBootFailed, not on a cancel.
int32_t clsQVDeviceCommon::LoadBootApplication(const clsSetupDat1& setup, std::string& error) {
  const std::string name = setup.prop_BootFile();
  const std::string path = PackageFilePath(name);
  if (info_.ExecMode != kExecBootloader) {
    error = "Device is not executing bootloader as expected - cannot boot device!";
    return kBootFailed;
  }
  const std::string operation = "Loading " + name;
  Report(kBootTitle, operation, progress_.OverallPercent(0));

  std::string text, description;
  switch (ReadRegularFile(path, kMaxObjectFileBytes, text, description)) {
    case FileReadFault::Open:
      error = "Cannot open boot file " + name + ": " + description;
      return kBootFailed;
    case FileReadFault::Read:
      error = "Error reading boot file" + name + ": " + description;
      return kBootFailed;
    case FileReadFault::None:
      break;
  }
  if (text.empty()) {
    error = "Boot file" + name + " is empty! Boot aborted!";
    return kBootFailed;
  }
  const std::vector<std::string> lines = Split(text, kCrLf);

  std::string answer, reason;
  if (OnSerialPort()) {
    // The answer is not awaited, because the port is closed and opened again at the new speed.
    // CGMD then proves that both sides agree on it.
    SendUnwaited("CCB4");
    com_->A_ComClose();
    A_Delay(clock(), kBootSpeedPauseMs);
    if (!Reopen("BAUD=115200\r\n", reason)) {
      error = "Couldn't reopen communication channel after changing baud rate to 115200";
      return kBootFailed;
    }
    com_->A_FlushBuffers();
    if (!Send("CGMD", answer, reason)) {
      error = "Could not re-establish bootloader communications after reboot" + reason;
      return kBootFailed;
    }
    // The bootloader must answer with exactly the model number, while the application's answer
    // further down only has to contain the banner.
    if (answer != profile_.modelNumber) {
      error = "Unknown bootloader detected (" + answer + ") unable to continue with boot!";
      return kBootFailed;
    }
  }
  if (!Send("CLDP", answer, reason, "OK")) {
    error = "Unable to reset the TEK HEX decoder " + reason;
    return kBootFailed;
  }
  const size_t last = lines.size() - 1;
  for (size_t i = 0; i <= last; ++i) {
    // A single line makes last 0, which must not be divided by. With five lines last is 4, so the
    // second line reports 25 percent and the fifth 100.
    const double percent = last == 0 ? 0 : 100.0 * static_cast<double>(i) / last;
    // A true result from Report is the user's cancel. It is asked before each line, so a cancel
    // leaves the load unfinished and the application not started.
    if (Report(kBootTitle, operation, progress_.OverallPercent(percent))) return kBootCancelled;
    // A line break at the end of the file can leave an empty last piece, which is not sent.
    if (lines[i].empty()) continue;
    if (!Send(lines[i], answer, reason, "OK")) {
      error = "Error transfering boot file - " + reason;
      return kBootFailed;
    }
  }
  if (!Send("CRPG", answer, reason, "GO")) {
    error = "Error executing the primary firmware application - " + reason;
    return kBootFailed;
  }
  Report(kBootTitle, "Complete", progress_.OverallPercent(100));
  A_Delay(clock(), kBootStartPauseMs);
  // Set as soon as the application has been started, so it holds even if a later step fails. A
  // second call would then be refused by the mode check at the top.
  info_.ExecMode = kExecApplication;

  if (OnSerialPort()) {
    com_->A_ComClose();
    if (!Reopen("BAUD=9600\r\n", reason)) {
      error = "Couldn't reopen communication channel after loading boot application";
      return kBootFailed;
    }
    if (!Send("?HS2", answer, reason)) {
      error = "Couldn't re-estabish communications after loading boot application";
      return kBootFailed;
    }
    if (answer.find(profile_.banner) == std::string::npos) {
      error = "Unrecognized response after loading boot application - " + answer;
      return kBootFailed;
    }
    SendUnwaited(">HN27=4");
    A_Delay(clock(), kBoostPauseMs);
    com_->A_ComClose();
    if (!Reopen("BAUD=115200\r\n", reason)) {
      error =
          "Couldn't reopen communication channel when boosting baud after loading boot "
          "application";
      return kBootFailed;
    }
    com_->A_FlushBuffers();
  }
  // Asked on every kind of connection: on a serial port it proves the raised speed, elsewhere it
  // is the first exchange with the started application.
  if (!Send("?HS2", answer, reason)) {
    error =
        "Couldn't re-estabish communications with device after loading boot application "
        "(and baud boost)";
    return kBootFailed;
  }
  if (answer.find(profile_.banner) == std::string::npos) {
    error = "Unrecognized response after loading boot application (and baud boost) - " + answer;
    return kBootFailed;
  }
  if (!ReadProductInfo(reason)) {
    error = "Error while re-reading product info from boot application - " + reason;
    return kBootFailed;
  }
  // Counted only after every check has passed, so a failed or cancelled load does not move the
  // overall progress on by a step.
  progress_.stepsDone += 1;
  return kBootDone;
}

}  // namespace qv
