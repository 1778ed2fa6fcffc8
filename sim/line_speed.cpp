/*
 * Imitates a speed mismatch with fixed byte arithmetic, so the same input gives the same garbage
 * on each run.
 */
#include "line_speed.h"

namespace qv::sim {

std::string AcrossLine(const std::string& bytes, int32_t senderBaud, int32_t receiverBaud) {
  if (senderBaud == receiverBaud) return bytes;
  std::string out;
  if (senderBaud < receiverBaud) {
    for (unsigned char c : bytes) {
      // The set top bit rules out 0x00 and 0x0D: 'A' (0x41) becomes 0xA0, then 0xFE.
      out += static_cast<char>(0x80 | (c >> 1));
      out += '\xFE';
    }
    return out;
  }
  // 115200 into 9600 merges 12 bytes into one; ratios below 3 merge two.
  const size_t merged = receiverBaud > 0 && senderBaud / receiverBaud > 2
                            ? static_cast<size_t>(senderBaud / receiverBaud)
                            : 2;
  for (size_t i = 0; i < bytes.size(); i += merged) {
    unsigned char mix = 0;
    for (size_t j = i; j < bytes.size() && j < i + merged; ++j)
      mix ^= static_cast<unsigned char>(bytes[j]);
    out += static_cast<char>(0x80 | mix);
  }
  return out;
}

uint64_t WireTimeUs(size_t byteCount, int32_t baud) {
  if (baud <= 0) return 0;
  const uint64_t bits = static_cast<uint64_t>(byteCount) * 10 * 1000000;
  // Adding baud - 1 rounds up: 10 bytes at 9600 give 10417.
  return (bits + static_cast<uint64_t>(baud) - 1) / static_cast<uint64_t>(baud);
}

}  // namespace qv::sim
