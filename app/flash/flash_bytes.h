// Byte helpers shared by the image and directory builders and the write commands.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::flash {

inline void AppendWord(std::vector<uint8_t>& out, int32_t value) {
  auto u = static_cast<uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(u >> shift));
}

// Two upper-case hexadecimal digits per byte, high digit first.
inline std::string HexUpper(const uint8_t* bytes, size_t count) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(2 * count);
  for (size_t i = 0; i < count; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

}  // namespace qv::flash
