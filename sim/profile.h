// What tells the three instrument models apart, held as data: names, banners, parameter numbers
// and the bootloader's timing.
#pragma once

#include <cstdint>
#include <string>

namespace qv::sim {

enum class Model { QV3310 = 1, QV4480 = 2, QV3360 = 3 };

// The parameters the host walks through to read the serial number: set select1 and select2,
// read count (above 0 when a serial number is stored), set select3, read check (must echo
// select3's value), then read the text parameter.
struct SerialNumberParams {
  int32_t select1;
  int32_t select2;
  int32_t count;
  int32_t select3;
  int32_t check;
  int32_t text;
};

struct ModelProfile {
  Model model;
  std::string name;         // "QV-3310"
  std::string banner;       // in the "?HS2" answer
  std::string modelNumber;  // the bootloader's "CGMD" answer
  SerialNumberParams serialParams;
  std::string bootBanner;      // printed when the bootloader starts
  bool autoStartsApplication;  // starts flash application 1 when nobody catches the bootloader
  bool flashInApplication;     // the application serves the flash commands
  bool flashInBootloader;      // the bootloader serves the flash commands
  uint32_t bootDelayMs;        // from restart or power-on to the banner
  uint32_t autoStartWindowMs;  // from the banner to the automatic application start
  uint32_t appStartDelayMs;    // from "CRPG" (or the automatic start) to the first answer
};

const ModelProfile& ProfileFor(Model model);
// Accepts "QV-3310" or "3310" (any letter case); false for anything else.
bool ModelFromName(const std::string& name, Model& model);

}  // namespace qv::sim
