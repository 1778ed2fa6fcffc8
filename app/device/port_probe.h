// The probe the device search makes on one port: which model answers there, as a running
// application or as a bootloader.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

class cls_QVComGeneric;

// Opens the port ("COM" + n or "USB-" + serial number) at 9600 baud and probes it. Returns the
// device type that answered, the channel left open for the device object; 0 when nothing
// answered (the channel closed, error telling why when the port could not be opened).
int32_t ProbePort(cls_QVComGeneric& com, const std::string& portName, std::string& error);

}  // namespace qv
