#include "host_line.h"

#include <algorithm>
#include <limits>

#include "line_speed.h"

namespace qv::sim {

void HostLine::send(uint64_t nowUs, const std::string& bytes, int32_t baud) {
  const uint64_t startUs = std::max(nowUs, freeAtUs_);
  for (size_t i = 0; i < bytes.size(); ++i) {
    bytes_.push_back({TickAtOrAfter(startUs + WireTimeUs(i + 1, baud)), baud, bytes[i]});
  }
  freeAtUs_ = startUs + WireTimeUs(bytes.size(), baud);
}

std::optional<uint64_t> HostLine::nextDueMs() const {
  if (bytes_.empty()) return std::nullopt;
  const auto end =
      std::find_if(bytes_.begin(), bytes_.end(), [](const Byte& b) { return b.c == '\r'; });
  return end == bytes_.end() ? bytes_.back().atMs : end->atMs;
}

void HostLine::serve(Instrument& unit, uint64_t nowMs) {
  while (!bytes_.empty() && bytes_.front().atMs <= nowMs) {
    const Byte first = bytes_.front();
    // Bytes heard in one go must not straddle a timer: a restart or a start changes what the
    // later ones find. A command ends the run too, since it may set such a timer.
    const auto timer = unit.nextTimerMs();
    const uint64_t cut =
        timer && *timer > first.atMs ? *timer : std::numeric_limits<uint64_t>::max();
    std::string run;
    uint64_t lastMs = first.atMs;
    while (!bytes_.empty()) {
      const Byte next = bytes_.front();
      if (next.atMs > nowMs || next.atMs >= cut || next.baud != first.baud) break;
      bytes_.pop_front();
      run += next.c;
      lastMs = next.atMs;
      if (next.c == '\r') break;
    }
    unit.receive(lastMs, run, first.baud);
  }
  unit.advance(nowMs);
}

}  // namespace qv::sim
