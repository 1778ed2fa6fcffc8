// One instrument's line on a virtual clock: runs the instrument's timers as clock events and
// carries the bytes both ways, each arriving as a clock event. Shared by the in-process serial
// ports and USB devices.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "clock.h"
#include "host_line.h"
#include "instrument.h"

namespace qv::sim {

struct LinkOptions {
  // Each byte costs 10/baud seconds on the wire in both directions (for benchmarks).
  bool wireTiming = false;
};

class SimWire : public std::enable_shared_from_this<SimWire> {
 public:
  // Bytes as the host side receives them, with the speed they were sent at.
  using Listener = std::function<void(const std::string& bytes, int32_t senderBaud)>;

  // A wire without an instrument carries nothing (a port with nothing connected).
  SimWire(VirtualClock& clock, Instrument* instrument, LinkOptions options);
  ~SimWire();
  SimWire(const SimWire&) = delete;
  SimWire& operator=(const SimWire&) = delete;

  bool connected() const { return instrument_ != nullptr; }
  // Plugs the instrument in now and puts its first timers on the clock.
  void start();
  void fromHost(const std::string& bytes, int32_t hostBaud);
  void lineBreak();
  // Takes the instrument's new output and timers onto the clock.
  void pump();

  // One listener at a time; a new one replaces the old, whose owner then hears nothing.
  void listen(const void* owner, Listener listener);
  void stopListening(const void* owner);

 private:
  uint64_t now() const { return clock_.elapsedTotal(); }
  uint32_t delayUntil(uint64_t at) const;
  // When the unit next has to act: a timer of its own or a command arriving.
  std::optional<uint64_t> nextDueMs() const;

  VirtualClock& clock_;
  Instrument* instrument_;
  LinkOptions options_;
  const void* owner_ = nullptr;
  Listener listener_;
  std::optional<uint64_t> dueEvent_;
  uint64_t dueAtMs_ = 0;
  HostLine toUnit_;                // wire timing: the host's bytes still on the line
  uint64_t unitLineFreeAtUs_ = 0;  // wire timing: when the unit's last byte has arrived
};

}  // namespace qv::sim
