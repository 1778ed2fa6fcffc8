// What differs between the instrument models, held as data: one profile per model.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

struct ModelProfile {
  int32_t deviceType;
  const char* description;
  const char* banner;           // in the application's "?HS2" answer
  const char* modelNumber;      // the bootloader's "CGMD" answer
  const char* appFilePrefix;    // application file names begin with it ("3310R102A.X")
  const char* unsupportedText;  // status 6 message
  const char* usbSerialCode;    // the model digits of its USB converter's serial ("QV11...")
  bool updatesOverUsb;          // else a unit found on USB must be moved to a COM port
  bool locatedByBootloader;     // manual location waits for its bootloader's banner
  // The serial number read: enable, select, count query, select, state query, text query.
  std::array<const char*, 6> serialCommands;
  bool identifyNeedsApplication1;  // flash access during identification requires application 1
  bool boostPausesBeforeClose;     // pause after ">HN27=4" before closing (else close first)
  bool boostKeepsChannelReason;    // "?HS2" time-out after the boost names the channel's reason
  bool warnsUnknownStatement;      // a finalization word it does not know is a warning
  bool reportsResetProgress;       // "Reseting Device" shown before the restart
  int32_t restartPauseMs;          // after ">HN11=1" at the end of an upgrade
  bool closesChannelAtEnd;         // the object's end also closes the channel
  bool storesFirmwareWithErrors;   // a device with errors still takes a firmware assignment
  bool upgradesInBootloader;       // no boot application, no restart, no speed change
  bool writesBootloaderInfo;       // the rewrite adds the bootloader information file
};

const ModelProfile& ProfileQV3310();
const ModelProfile& ProfileQV4480();
const ModelProfile& ProfileQV3360();
// The profile of a device type code; nullptr for unknown codes.
const ModelProfile* ProfileForType(int32_t deviceType);
// The profile whose USB converters carry these model digits; nullptr when none does.
const ModelProfile* ProfileForUsbSerialCode(std::string_view code);
// The profile of a bootloader's "CGMD" answer among the models located by their bootloader;
// nullptr for any other answer.
const ModelProfile* ProfileForLocatedModel(std::string_view modelNumber);

}  // namespace qv
