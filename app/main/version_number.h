// Firmware and program version numbers.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

struct VersionNumber {
  int32_t Major = 0;
  int32_t Minor = 0;
  int32_t Revision = 0;
  bool operator==(const VersionNumber&) const = default;
};

// '2' gives 2.0.0, '1.x.3' gives 1.0.3; false only for an empty text.
bool ParseVersion(const std::string& text, VersionNumber& version);
// -1, 0 or 1 as a is older than, equal to or newer than b.
int CompareVersions(const VersionNumber& a, const VersionNumber& b);
// This program's version string, for example 1.1.56.
std::string ProgramVersionString();

}  // namespace qv
