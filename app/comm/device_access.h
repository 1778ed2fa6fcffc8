// What a user who may not open a serial device can do about it.
#pragma once

#include <string>

namespace qv {

// For a device the user may not read and write: names the device (a link resolved to the
// device itself) and the group whose members may, with how to join it; when no group may, asks
// for access instead. Empty when the user has access (the open failed for another reason).
std::string DeviceAccessHint(const std::string& devicePath);

// Writes the hint to standard error, once per device and process: the device search skips a
// port it cannot open without a word, so this is where the user learns why.
void WarnDeviceAccess(const std::string& devicePath);

}  // namespace qv
