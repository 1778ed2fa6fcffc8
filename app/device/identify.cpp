// Identification of a QV-3310 or QV-4480 and the reading of its product information.
#include <algorithm>

#include "answer_parse.h"
#include "com_generic.h"
#include "device_common.h"
#include "device_types.h"
#include "number.h"
#include "timing.h"

namespace qv {

namespace {

// How long, in milliseconds, the line break lasts that AInitializeCom sends before its first
// question.
constexpr int32_t kLineBreakMs = 200;
constexpr int32_t kProbeTries = 2;
// ChangeApplication waits this long after "CRPG" before it talks to the started application.
constexpr int32_t kApplicationStartMs = 2000;
constexpr const char* kIdentifySettings = "BAUD=9600\r\nTIMEOUT=3000";

}  // namespace

// Takes over the channel and fills info_ by way of one of two routes. A running application is
// read first and then brought into its bootloader; otherwise the bootloader must already be
// answering. Both routes meet at ReadBootloaderCodes, which needs the bootloader. Nothing is
// returned: the outcome is in DeviceStatus and in the errors and warnings added along the way.
void clsQVDeviceCommon::AInitializeCom(std::shared_ptr<cls_QVComGeneric> com) {
  com_ = std::move(com);
  ResetUnitInfo();
  if (!com_) {
    AddError("Unable to locate or initialize communications with device");
    return;
  }
  std::string reason, answer;
  if (!Reopen(kIdentifySettings, reason)) {
    AddError("Couldn't reopen communication channel at 9600 baud");
    return;
  }
  // Break and flush come before the first probe, so that input left from earlier traffic is not
  // read as its answer.
  com_->A_LineBreak(kLineBreakMs);
  com_->A_FlushBuffers();

  // The application is asked first because the product information and the flash inventory are
  // read while it runs; the bootloader route goes without both.
  if (ProbeApplication()) {
    info_.ExecMode = kExecApplication;
    if (!BoostBaud(reason)) {
      AddError(reason);
      return;
    }
    if (!ReadProductInfo(reason)) {
      AddError("Error reading product info from unit - " + reason);
      return;
    }
    bool flashReachable = true;
    // The two numberings differ by one: application 0 is what the bootloader is asked to load, and
    // 1 is what the unit then reports in its "?HS2" answer. A unit reporting 2 is therefore sent
    // "CLF0" and must report 1 afterwards.
    if (profile_.identifyNeedsApplication1 && info_.ApplicationNumber != 1) {
      if (!ChangeApplication(0, reason)) {
        AddWarning(
            "Unable to change device to application 0 to access flash memory (continuing "
            "anyway!) - " +
            reason);
        flashReachable = false;
      } else if (info_.ApplicationNumber != 1) {
        AddWarning(
            "Unable to change device mode to application 0 in order to access flash! Continuing "
            "anyway.");
        flashReachable = false;
      }
    }
    // The result can be ignored here: InventoryFlash reports its own failures as warnings, and the
    // identification goes on without the inventory.
    if (flashReachable) InventoryFlash();
    if (!InterceptBootloader(reason)) {
      AddError("Failed to intercept bootloader ");
      return;
    }
  } else {
    if (!ProbeBootloader()) return;
    info_.ExecMode = kExecBootloader;
  }

  if (!ReadBootloaderCodes(true)) return;
  // This status stands for a supported unit; the lookup below replaces it when the ID code is not
  // in the list for the device type.
  info_.DeviceStatus = kStatusNoFirmware;
  const auto supported = SupportedIDCodes(profile_.deviceType);
  if (std::find(supported.begin(), supported.end(), info_.IDCode) == supported.end()) {
    info_.DeviceStatus = kStatusNotSupported;
    AddWarning(
        "The hardware version of this device is not supported by this application. Please check "
        "the Veltrane Instruments website for a newer version.");
    return;
  }
  if (!IsValidUnitID(info_.UnitID)) AddError("The Unit ID returned from the device is invalid!");
}

// The banner may stand anywhere in the answer, since version and application number come in the
// same text. ProbeBootloader, by contrast, wants the model number as the whole answer.
bool clsQVDeviceCommon::ProbeApplication() {
  std::string answer, reason;
  for (int32_t i = 0; i < kProbeTries; ++i) {
    if (Send("?HS2", answer, reason) && answer.find(profile_.banner) != std::string::npos) {
      return true;
    }
  }
  return false;
}

// Adds the error itself when the last try fails, so the caller just returns.
bool clsQVDeviceCommon::ProbeBootloader() {
  std::string answer, reason;
  for (int32_t i = 0; i < kProbeTries; ++i) {
    if (Send("CGMD", answer, reason) && answer == profile_.modelNumber) return true;
  }
  AddError("Unable to locate or initialize communications with device");
  return false;
}

// Only the revision is essential: without an answer to "CGRV" the identification ends, while a
// failed "CGPI" is a warning. IDCode is stored before its form is checked and so keeps a rejected
// answer too.
bool clsQVDeviceCommon::ReadBootloaderCodes(bool checkRevisionForm) {
  std::string answer, reason;
  if (!Send("CGRV", answer, reason)) {
    AddError("Unable to determine bootloader revision " + reason);
    return false;
  }
  info_.IDCode = answer;
  if (checkRevisionForm && !IsValidIDCode(answer)) {
    AddError("An invalid bootloader revision number was returned from the device: " + answer);
    return false;
  }
  if (!Send("CGPI", answer, reason)) {
    // A unit ID already read from the application by ReadProductInfo is kept; the bootloader's
    // answer fills in just when there is none.
    AddWarning("Unable to determine bootloader unitID code " + reason);
  } else if (info_.UnitID.empty()) {
    info_.UnitID = answer;
  }
  return true;
}

// Link, directory and version build on each other: without a link there is no directory, and
// DetermineFlashVersion works from the list the directory read leaves in info_. A failed
// calibration backup stops nothing and still gives true.
bool clsQVDeviceCommon::InventoryFlash() {
  std::string reason;
  if (!LinkFlash(reason)) {
    AddWarning("Unable to acces flash memory (" + reason + ") continuing anyway!");
    return false;
  }
  if (!ReadFlashDirectory(reason)) {
    AddWarning("Unable to read flash file directory (" + reason + ") continuing anyway!");
    return false;
  }
  if (!BackupCalibration(reason)) {
    AddWarning("Unable to backup device calibration on first attempt (" + reason +
               ") continuing anyway!");
  }
  DetermineFlashVersion();
  return true;
}

namespace {

// The version between "[" and "]" of an answer; false when it is missing or empty.
bool BracketedVersion(const std::string& answer, VersionNumber& version) {
  std::string text;
  return EnclosedText(answer, '[', ']', text) && ParseVersion(text, version);
}

}  // namespace

// Each value goes into info_ as soon as it is parsed, so a failure half way leaves the earlier
// ones set. Versions, application number and unit ID are required; the serial number may be
// absent.
bool clsQVDeviceCommon::ReadProductInfo(std::string& error) {
  std::string answer, text;
  if (!Send("?HS2", answer, error)) return false;
  if (!BracketedVersion(answer, info_.SoftwareVersion)) {
    error = "The software version couldn't be located in the response from the unit";
    return false;
  }
  if (!EnclosedText(answer, '(', ')', text)) {
    error = "The software application number couldn't be located in the response from the unit";
    return false;
  }
  // An answer containing "(1)" gives application number 1, the value AInitializeCom compares.
  info_.ApplicationNumber = LeadingInt32(text);

  if (!Send("?HS4", answer, error)) return false;
  if (!BracketedVersion(answer, info_.FFSVersion)) {
    error = "The FFS version couldn't be located in the response from the unit";
    return false;
  }
  if (!Send("?HS3", answer, error)) return false;
  if (!BracketedVersion(answer, info_.HALVersion)) {
    error = "The HAL version couldn't be located in the response from the unit";
    return false;
  }
  if (!Send("?HS1", answer, error)) return false;
  if (!QuotedText(answer, text)) {
    error = "Unit ID could not be properly read from the unit";
    return false;
  }
  // Checked before the assignment, so a text of the wrong length never reaches info_.UnitID.
  if (text.size() != 16) {
    error = "The Unit ID read from the unit has the wrong length";
    return false;
  }
  info_.UnitID = text;

  // The six commands run in the order of the profile's table, because the queries depend on the
  // selections sent before them.
  const auto& cmd = profile_.serialCommands;
  if (!Send(cmd[0], answer, error, "OK") || !Send(cmd[1], answer, error, "OK")) return false;
  if (!Send(cmd[2], answer, error)) return false;
  // A count of zero is no error: the unit has no serial number to read, and SerialNumber stays as
  // it was. The same holds below for a state other than 3.
  if (LeadingNumber(answer) <= 0) return true;
  if (!Send(cmd[3], answer, error, "OK")) return false;
  if (!Send(cmd[4], answer, error)) return false;
  if (LeadingInt32(answer) != 3) return true;
  if (!Send(cmd[5], answer, error)) return false;
  if (QuotedText(answer, text)) info_.SerialNumber = text;
  return true;
}

// Goes through the bootloader, which does the loading, and ends with a fresh ReadProductInfo. That
// last step is what updates ApplicationNumber, so a caller can tell from it whether the wanted
// application really runs.
bool clsQVDeviceCommon::ChangeApplication(int32_t applicationNumber, std::string& error) {
  std::string reason, answer;
  if (!InterceptBootloader(reason)) {
    error = "Failed to intercept bootloader ";
    return false;
  }
  const std::string number = std::to_string(applicationNumber);
  if (!Send("CLF" + number, answer, reason, "OK")) {
    error = "Bootloader cannot load flash application " + number + " - " + reason;
    return false;
  }
  // The answer is not examined; an application that did not start shows up in the baud boost or
  // the product information below.
  Send("CRPG", answer, reason);
  info_.ExecMode = kExecApplication;
  // The application needs time to start before it can answer, so the boost must not come earlier.
  A_DelayYielding(clock(), kApplicationStartMs);
  if (!BoostBaud(reason)) {
    error = "Unable to boost baud after application change - " + reason;
    return false;
  }
  if (!ReadProductInfo(reason)) {
    error = "Unable to read product info after application change - " + reason;
    return false;
  }
  return true;
}

}  // namespace qv
