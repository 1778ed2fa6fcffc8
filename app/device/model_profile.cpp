/*
 * Holds one constant profile for each of three models and finds them by device type, USB serial
 * digits or bootloader answer. The device code reads commands, texts and switches from its profile
 * instead of asking which model it has. The lookups hand out pointers and references to these
 * constants, which live as long as the program, so callers neither copy nor free them. An unknown
 * key gives nullptr, which callers must check.
 */
#include "model_profile.h"

namespace qv {

namespace {

// The position in the table gives each command its role in ReadProductInfo, so the order must be
// kept: entries 0, 1 and 3 must be answered "OK", 2 and 4 return numbers, and 5 the quoted serial
// number.
constexpr std::array<const char*, 6> kSerialCommandsApp19{">HN19=0", ">HN20=2", "?HN21",
                                                          ">HN22=3", "?HN23",   "?HS25"};

// The one profile that makes AInitializeCom switch applications before the flash is read.
constexpr ModelProfile kQV3310{
    .deviceType = 1,
    .description = "QV-3310 Telephone Line Monitor",
    .banner = "QV-3310 Software Version",
    .modelNumber = "3310",
    .appFilePrefix = "3310R",
    .unsupportedText = "Device is not supported by this application",
    .usbSerialCode = "11",
    .updatesOverUsb = false,
    .locatedByBootloader = true,
    .serialCommands = kSerialCommandsApp19,
    .identifyNeedsApplication1 = true,
    .boostPausesBeforeClose = false,
    .boostKeepsChannelReason = false,
    .warnsUnknownStatement = false,
    .reportsResetProgress = true,
    .restartPauseMs = 3000,
    .closesChannelAtEnd = false,
    .storesFirmwareWithErrors = false,
    .upgradesInBootloader = false,
    .writesBootloaderInfo = false,
};

constexpr ModelProfile kQV4480{
    .deviceType = 2,
    .description = "QV-4480 Central Office Simulator",
    .banner = "QV-4480 Software Version",
    .modelNumber = "4480",
    .appFilePrefix = "4480R",
    .unsupportedText = "Device not supported by this application",
    .usbSerialCode = "12",
    .updatesOverUsb = false,
    .locatedByBootloader = true,
    .serialCommands = kSerialCommandsApp19,
    .identifyNeedsApplication1 = false,
    .boostPausesBeforeClose = true,
    .boostKeepsChannelReason = true,
    .warnsUnknownStatement = true,
    .reportsResetProgress = false,
    .restartPauseMs = 4500,
    .closesChannelAtEnd = false,
    .storesFirmwareWithErrors = false,
    .upgradesInBootloader = false,
    .writesBootloaderInfo = false,
};

// Its serial number commands do the same steps with numbers two higher: ">HN19=0" becomes
// ">HN21=0" and "?HS25" becomes "?HS27".
constexpr ModelProfile kQV3360{
    .deviceType = 3,
    .description = "QV-3360 TE Simulator",
    .banner = "QV-3360 Software Version",
    .modelNumber = "3360",
    .appFilePrefix = "3360R",
    .unsupportedText = "Device is not supported",
    .usbSerialCode = "14",
    .updatesOverUsb = true,
    .locatedByBootloader = false,
    .serialCommands = {">HN21=0", ">HN22=2", "?HN23", ">HN24=3", "?HN25", "?HS27"},
    .identifyNeedsApplication1 = false,
    .boostPausesBeforeClose = false,
    .boostKeepsChannelReason = false,
    .warnsUnknownStatement = false,
    .reportsResetProgress = true,
    .restartPauseMs = 0,
    .closesChannelAtEnd = true,
    .storesFirmwareWithErrors = true,
    .upgradesInBootloader = true,
    .writesBootloaderInfo = true,
};

}  // namespace

const ModelProfile& ProfileQV3310() {
  return kQV3310;
}
const ModelProfile& ProfileQV4480() {
  return kQV4480;
}
const ModelProfile& ProfileQV3360() {
  return kQV3360;
}

// The codes must agree with each profile's deviceType and with the table order in port_probe.cpp,
// where index + 1 is the type.
const ModelProfile* ProfileForType(int32_t deviceType) {
  switch (deviceType) {
    case 1:
      return &kQV3310;
    case 2:
      return &kQV4480;
    case 3:
      return &kQV3360;
    default:
      return nullptr;
  }
}

const ModelProfile* ProfileForUsbSerialCode(std::string_view code) {
  for (const ModelProfile* profile : {&kQV3310, &kQV4480, &kQV3360}) {
    if (code == profile->usbSerialCode) return profile;
  }
  return nullptr;
}

const ModelProfile* ProfileForLocatedModel(std::string_view modelNumber) {
  for (const ModelProfile* profile : {&kQV3310, &kQV4480, &kQV3360}) {
    // The QV-3360 is not located by its bootloader, so "3360" gives nullptr here although a
    // profile has that number.
    if (profile->locatedByBootloader && modelNumber == profile->modelNumber) return profile;
  }
  return nullptr;
}

}  // namespace qv
