/*
 * Judges the word size from a machine name or a Wow64 probe.
 */
#include "word_size.h"

namespace drvlaunch {

bool Is64BitMachine(std::string_view machine) {
  return machine.find("64") != std::string_view::npos || machine == "s390x";
}

bool Is64BitFromWow64Probe(const Wow64Probe& probe) {
  if (!probe.callFound) return false;
  if (probe.result != 0) return true;
  // A zero result with another error still counts as 64-bit.
  return probe.lastError != kErrorCallNotImplemented;
}

}  // namespace drvlaunch
