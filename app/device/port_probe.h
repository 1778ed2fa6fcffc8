// The probe the device search makes on one port: which model answers there, as a running
// application or as a bootloader.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace qv {

class cls_QVComGeneric;

// What a search lets the probe find, and when it gives up.
struct ProbeRules {
  std::function<bool(int32_t deviceType)> allowed;  // null: every type
  std::function<bool()> canceled;                   // asked after every try; null: never
};

enum class ProbeResult { Found, NotAllowed, NoAnswer, NotOpened, Canceled };

// Opens the port ("COM" + n or "USB-" + serial number) at 9600 baud and probes it: "?HS2" twice,
// then "CGMD" twice. Found: deviceType is set and the channel is left open for the device
// object. Otherwise the channel is closed; NotOpened leaves the reason in error.
ProbeResult ProbePort(cls_QVComGeneric& com, const std::string& portName, const ProbeRules& rules,
                      int32_t& deviceType, std::string& error);
// The probe with every type allowed and no cancel: the device type, or 0 when nothing answered
// (error telling why when the port could not be opened).
int32_t ProbePort(cls_QVComGeneric& com, const std::string& portName, std::string& error);

}  // namespace qv
