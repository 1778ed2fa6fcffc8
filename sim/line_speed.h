// What a serial receiver makes of bytes sent at another speed.
#pragma once

#include <cstdint>
#include <string>

namespace qv::sim {

// The bytes a receiver at receiverBaud sees when the sender sends at senderBaud: the same bytes
// when the speeds match, otherwise garbage that never holds a carriage return or a zero byte
// (so it never completes an answer line). A slower sender's frames fall apart into two bytes
// each; a faster sender's frames merge, several into one.
std::string AcrossLine(const std::string& bytes, int32_t senderBaud, int32_t receiverBaud);

// Microseconds the bytes take on the wire at this speed (10 bits each), rounded up.
uint64_t WireTimeUs(size_t byteCount, int32_t baud);

// The first tick of a millisecond clock at or after this many microseconds.
inline uint64_t TickAtOrAfter(uint64_t us) {
  return (us + 999) / 1000;
}

}  // namespace qv::sim
