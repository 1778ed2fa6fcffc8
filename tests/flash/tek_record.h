// Builds Extended Tektronix hexadecimal records for object file fixtures.
#pragma once

#include <cstdio>
#include <string>

namespace qv::test {

// "%", length, type, checksum (not examined), address digit count, address, data.
inline std::string TekRecord(char type, const std::string& address, const std::string& data) {
  char head[16];
  std::snprintf(head, sizeof head, "%%%02X%c5A%zu",
                static_cast<unsigned>(6 + address.size() + data.size()), type, address.size());
  std::string record = head;
  record += address;
  record += data;
  return record;
}

}  // namespace qv::test
