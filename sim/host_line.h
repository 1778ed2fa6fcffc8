// The host's bytes on their way to the unit when the line is timed: a line carries one byte at
// a time, 10/baud seconds each, so bytes queue behind the ones sent before them and keep the
// speed they were sent at. The unit's clock ticks in milliseconds: a byte reaches it at the
// first tick at or after the byte has fully arrived.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "instrument.h"

namespace qv::sim {

class HostLine {
 public:
  // The host puts the bytes on the line at nowUs, at its speed of that moment.
  void send(uint64_t nowUs, const std::string& bytes, int32_t baud);
  // The tick at which the unit next has something to act on: the arrival of the next carriage
  // return or, with none on the way, of the last byte. Nothing while the line is idle.
  std::optional<uint64_t> nextDueMs() const;
  // Brings the unit to nowMs: it hears every byte arrived by then, each before the unit's own
  // timers that come due after the byte, and then runs the rest of its timers.
  void serve(Instrument& unit, uint64_t nowMs);

 private:
  struct Byte {
    uint64_t atMs;
    int32_t baud;
    char c;
  };
  std::deque<Byte> bytes_;
  uint64_t freeAtUs_ = 0;  // when the last byte sent has arrived
};

}  // namespace qv::sim
