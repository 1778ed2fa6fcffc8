// Whether the operating system is 64-bit, from what each platform can tell about itself.
#pragma once

#include <cstdint>
#include <string_view>

namespace drvlaunch {

// From the kernel's machine name (uname): "x86_64", "aarch64", "s390x", ... are 64-bit.
bool Is64BitMachine(std::string_view machine);

// From asking Windows for its 32-bit system folder on a 64-bit system (the Wow64 folder).
// A system without the call, or one that says the call is not implemented, is 32-bit; any
// other failure still comes from a system that has the call, so it is 64-bit.
struct Wow64Probe {
  bool callFound = false;
  std::uint32_t result = 0;     // characters written; 0 when the call failed
  std::uint32_t lastError = 0;  // the failure's code
};
bool Is64BitFromWow64Probe(const Wow64Probe& probe);

inline constexpr std::uint32_t kErrorCallNotImplemented = 120;

}  // namespace drvlaunch
