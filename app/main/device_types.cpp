/*
 * Looks up device type codes in one table indexed by the code, and checks unit IDs and firmware ID
 * codes.
 */
#include "device_types.h"

#include <array>
#include <cctype>

#include "text.h"

namespace qv {
namespace {
struct TypeNames {
  const char* name;
  const char* description;
};
// Row order must follow the DeviceType values, since the code itself is the index.
constexpr std::array<TypeNames, 4> kTypes{{
    {"Unknown", "Unknown"},
    {"QV-3310", "QV-3310 Telephone Line Monitor"},
    {"QV-4480", "QV-4480 Central Office Simulator"},
    {"QV-3360", "QV-3360 TE Simulator"},
}};
}  // namespace

std::string DeviceTypeName(int32_t type) {
  return (type >= 0 && type < 4) ? kTypes[type].name : "";
}

std::string DeviceTypeDescription(int32_t type) {
  return (type >= 0 && type < 4) ? kTypes[type].description : "";
}

int32_t DeviceTypeFromName(const std::string& name) {
  // Starts at 1, so the placeholder row is not searched.
  for (int32_t t = 1; t < 4; ++t) {
    if (EqualsNoCase(name, kTypes[t].name)) return t;
  }
  return kDeviceUnknown;
}

bool IsValidUnitID(const std::string& id) {
  if (id.size() != 16 || id.compare(0, 2, "10") != 0) return false;
  // unsigned char, because isxdigit is undefined for the negative values a plain char can hold.
  for (unsigned char c : id) {
    if (!std::isxdigit(c)) return false;
  }
  return true;
}

std::vector<std::string> SupportedIDCodes(int32_t type) {
  if (type >= kDeviceQV3310 && type <= kDeviceQV3360) return {"0001"};
  return {};
}

}  // namespace qv
