// Device type codes and the identity checks shared by search, devices and the version database.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

enum DeviceType : int32_t {
  kDeviceUnknown = 0,
  kDeviceQV3310 = 1,
  kDeviceQV4480 = 2,
  kDeviceQV3360 = 3,
};

std::string DeviceTypeName(int32_t type);
std::string DeviceTypeDescription(int32_t type);
int32_t DeviceTypeFromName(const std::string& name);
// 16 hexadecimal digits beginning with "10".
bool IsValidUnitID(const std::string& id);
// The firmware ID codes a device type accepts.
std::vector<std::string> SupportedIDCodes(int32_t type);

}  // namespace qv
