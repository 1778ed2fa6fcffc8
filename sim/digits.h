// Numbers as the host writes them in its commands.
#pragma once

#include <string>

namespace qv::sim {

// Decimal digits only, at most 9 of them, so the value always fits.
template <typename Int>
bool ParseDigits(const std::string& text, Int& value) {
  if (text.empty() || text.size() > 9) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = static_cast<Int>(value * 10 + (c - '0'));
  }
  return true;
}

}  // namespace qv::sim
