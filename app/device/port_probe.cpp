/*
 * Opens one port and asks it two questions, turning the answer into a device type. The running
 * application is asked first and names its model within a longer text; the bootloader is asked
 * only if that brought no answer, and must give the bare model number. The caller's rules can
 * refuse a type or end the probe between tries.
 */
#include "port_probe.h"

#include <array>

#include "com_generic.h"

namespace qv {

namespace {

constexpr int32_t kLineBreakMs = 200;
constexpr int32_t kProbeTries = 2;
// In the order the search looks for them; the index + 1 is the device type.
constexpr std::array<const char*, 3> kShortNames{"QV-3310", "QV-4480", "QV-3360"};
// Must stay in the same order as kShortNames, because both tables derive the type from the index:
// "4480" at index 1 gives type 2.
constexpr std::array<const char*, 3> kModelNumbers{"3310", "4480", "3360"};

int32_t TypeNamedIn(const std::string& answer) {
  for (size_t t = 0; t < kShortNames.size(); ++t) {
    if (answer.find(kShortNames[t]) != std::string::npos) return static_cast<int32_t>(t + 1);
  }
  return 0;
}

int32_t TypeNumbered(const std::string& answer) {
  for (size_t t = 0; t < kModelNumbers.size(); ++t) {
    if (answer == kModelNumbers[t]) return static_cast<int32_t>(t + 1);
  }
  return 0;
}

}  // namespace

ProbeResult ProbePort(cls_QVComGeneric& com, const std::string& portName, const ProbeRules& rules,
                      int32_t& deviceType, std::string& error) {
  if (!com.A_ComOpen("LINK=" + portName + "\r\nBAUD=9600\r\nTIMEOUT=1000", error)) {
    com.A_ComClose();
    return ProbeResult::NotOpened;
  }
  com.A_LineBreak(kLineBreakMs);
  com.A_FlushBuffers();
  // One command's tries; Found, NotAllowed or Canceled end the probe.
  auto tries = [&](const char* command, int32_t (*typeOf)(const std::string&)) {
    std::string answer, reason;
    for (int32_t i = 0; i < kProbeTries; ++i) {
      if (com.A_ComSendText(command, answer, true, reason)) {
        if (const int32_t type = typeOf(answer); type != 0) {
          // A refused type ends the whole probe: the result is not NoAnswer, so "CGMD" is not sent
          // either, and deviceType stays untouched.
          if (rules.allowed && !rules.allowed(type)) return ProbeResult::NotAllowed;
          deviceType = type;
          return ProbeResult::Found;
        }
      }
      // Asked after a try that identified nothing, so a unit that has just answered is reported as
      // Found even if a cancel came meanwhile.
      if (rules.canceled && rules.canceled()) return ProbeResult::Canceled;
    }
    return ProbeResult::NoAnswer;
  };
  ProbeResult result = tries("?HS2", TypeNamedIn);
  if (result == ProbeResult::NoAnswer) result = tries("CGMD", TypeNumbered);
  if (result != ProbeResult::Found) com.A_ComClose();
  return result;
}

int32_t ProbePort(cls_QVComGeneric& com, const std::string& portName, std::string& error) {
  int32_t type = 0;
  return ProbePort(com, portName, ProbeRules{}, type, error) == ProbeResult::Found ? type : 0;
}

}  // namespace qv
