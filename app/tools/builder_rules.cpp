/*
 * Derives default values for a new version from its file names, device type and ID code, and
 * checks or converts typed text. The functions share no state and work on their arguments alone. A
 * file name such as 3310R102A.X supplies both the program number, from its letter, and the version
 * display, from the text after the R.
 */
#include "builder_rules.h"

#include <algorithm>
#include <cstdio>

#include "device_types.h"
#include "text.h"

namespace qv {
namespace {

// The sort key of a version part: its last letter, anything outside A-Z counting as "Z".
char LastLetter(const std::string& part) {
  // The part must not be empty, or substr throws. "1.02A" gives A; "1.02" ends in a digit and
  // gives Z, so it sorts behind A to Y.
  const char c = ToUpperAscii(part.substr(part.size() - 1))[0];
  return (c >= 'A' && c <= 'Z') ? c : 'Z';
}

}  // namespace

SetupFileKind KindOfSetupFile(const std::string& name) {
  if (FindNoCase(name, ".x") != std::string::npos) return SetupFileKind::Application;
  if (FindNoCase(name, ".apf") != std::string::npos) return SetupFileKind::Script;
  return SetupFileKind::File;
}

std::string ModelNumber(int32_t deviceType) {
  const std::string name = DeviceTypeName(deviceType);
  // "QV-3310" gives "3310". A name without a hyphen is kept whole, because npos + 1 wraps to 0.
  return deviceType == kDeviceUnknown ? std::string() : name.substr(name.find('-') + 1);
}

std::string DefaultProgramNumber(const std::string& fileName) {
  const size_t dot = FindNoCase(fileName, ".x");
  if (dot == std::string::npos || dot == 0) return {};
  // In 3310R102B.X the dot is at index 9, the character before it is B, and 'B' - 'A' gives "1".
  const char letter = ToUpperAscii(fileName.substr(dot - 1, 1))[0];
  return std::to_string(static_cast<unsigned char>(letter) - 'A');
}

std::string DefaultAppTitle(int32_t deviceType, const std::string& programNumber) {
  if (deviceType == kDeviceQV3310 && programNumber == "0") return "QV-3310 Primary Application";
  if (deviceType == kDeviceQV3310 && programNumber == "1") {
    return "QV-3310 Instrument Suite Application";
  }
  if (deviceType == kDeviceQV4480 && programNumber == "0") return "QV-4480 Primary Application";
  if (deviceType == kDeviceQV3360 && programNumber == "0") return "QV-3360 Primary Application";
  return " ";
}

std::string VersionDisplayFromFiles(const std::vector<std::string>& appFileNames) {
  std::vector<std::string> parts;
  for (const std::string& name : appFileNames) {
    // 3310R102A.X is cut to 3310R102A, then to 102A, and becomes 1.02A. Without ".x" or an R
    // nothing is cut at that step, and an empty stem adds no part.
    std::string stem = name.substr(0, FindNoCase(name, ".x"));
    const size_t r = FindNoCase(stem, "R");
    if (r != std::string::npos) stem.erase(0, r + 1);
    if (!stem.empty()) parts.push_back(stem.substr(0, 1) + "." + stem.substr(1));
  }
  // The sort is stable, so parts with the same letter keep the order of the file names: 1.02B and
  // 1.01A become "1.01A 1.02B".
  std::stable_sort(parts.begin(), parts.end(), [](const std::string& a, const std::string& b) {
    return LastLetter(a) < LastLetter(b);
  });
  std::string display;
  for (const std::string& part : parts) display += (display.empty() ? "" : " ") + part;
  return display;
}

std::string DefaultIDName(int32_t deviceType, const std::string& idCode) {
  if (idCode != "0001") return {};
  if (deviceType == kDeviceQV3310 || deviceType == kDeviceQV4480) return "Hardware Rev 2.00";
  if (deviceType == kDeviceQV3360) return "Hardware Rev 1.00";
  return {};
}

bool DefaultFinalization(int32_t deviceType, std::string& text) {
  // This type does have a default, an empty one, so the result is true and text is cleared.
  if (deviceType == kDeviceQV3360) {
    text.clear();
    return true;
  }
  if (deviceType != kDeviceQV3310 && deviceType != kDeviceQV4480) return false;
  const bool is3310 = deviceType == kDeviceQV3310;
  const std::vector<std::string> lines = {
      "DISPLAY% Setting Up USB Descriptors",
      "PROG%4%1%5000",
      is3310 ? "WAIT% 1000" : "WAIT%1000",
      "DISPLAY%Configuring Bootloader",
      is3310 ? "COMMAND%>HN16=0%OK" : "COMMAND%>HN6=0%OK",
      is3310 ? "COMMAND%>HN17=0%OK" : "COMMAND%>HN7=0%OK",
      "PROG%6%1%5000",
      "WAIT%1000",
  };
  text.clear();
  for (const std::string& line : lines) text += line + std::string(kCrLf);
  return true;
}

std::string NameRefusal(const std::string& what, const std::string& name) {
  for (const char c : name) {
    // Without the cast, bytes from 0x80 up could be negative and count as control characters.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      char code[8];
      std::snprintf(code, sizeof code, "0x%02X", byte);
      return "The " + what + " cannot contain the control character " + code;
    }
    if (c == '_' || c == '/' || c == '\\') {
      return "The " + what + " cannot contain the character \"" + std::string(1, c) + "\"";
    }
  }
  return {};
}

std::string WithCrLf(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Looking at the last character written keeps an existing CR LF as it is, so converting a text
    // twice changes nothing more.
    if (c == '\n' && (out.empty() || out.back() != '\r')) out += '\r';
    out += c;
  }
  return out;
}

}  // namespace qv
