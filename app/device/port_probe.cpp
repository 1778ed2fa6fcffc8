#include "port_probe.h"

#include <array>

#include "com_generic.h"

namespace qv {

namespace {

constexpr int32_t kLineBreakMs = 200;
constexpr int32_t kProbeTries = 2;
// In the order the search looks for them; the index + 1 is the device type.
constexpr std::array<const char*, 3> kShortNames{"QV-3310", "QV-4480", "QV-3360"};
constexpr std::array<const char*, 3> kModelNumbers{"3310", "4480", "3360"};

}  // namespace

int32_t ProbePort(cls_QVComGeneric& com, const std::string& portName, std::string& error) {
  if (!com.A_ComOpen("LINK=" + portName + "\r\nBAUD=9600\r\nTIMEOUT=1000", error)) {
    com.A_ComClose();
    return 0;
  }
  com.A_LineBreak(kLineBreakMs);
  com.A_FlushBuffers();
  std::string answer, reason;
  for (int32_t i = 0; i < kProbeTries; ++i) {
    if (!com.A_ComSendText("?HS2", answer, true, reason)) continue;
    for (size_t t = 0; t < kShortNames.size(); ++t) {
      if (answer.find(kShortNames[t]) != std::string::npos) return static_cast<int32_t>(t + 1);
    }
  }
  for (int32_t i = 0; i < kProbeTries; ++i) {
    if (!com.A_ComSendText("CGMD", answer, true, reason)) continue;
    for (size_t t = 0; t < kModelNumbers.size(); ++t) {
      if (answer == kModelNumbers[t]) return static_cast<int32_t>(t + 1);
    }
  }
  com.A_ComClose();
  return 0;
}

}  // namespace qv
