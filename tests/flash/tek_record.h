// Builds Extended Tektronix hexadecimal records for object file fixtures.
#pragma once

#include <cstdio>
#include <string>

namespace qv::test {

// "%", length, type, checksum (not examined), address digit count, address, data.
inline std::string TekRecord(char type, const std::string& address, const std::string& data) {
  char length[3];
  std::snprintf(length, sizeof length, "%02X",
                static_cast<unsigned>(6 + address.size() + data.size()));
  return "%" + std::string(length) + type + "5A" + std::to_string(address.size()) + address + data;
}

}  // namespace qv::test
