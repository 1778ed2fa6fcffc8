// The in-process attachment: emulated instruments behind "COM" + n on a virtual clock. The
// ports take the host's speed from open(), hand written bytes to the instrument at once and
// deliver its answers as clock events, so they arrive only while the clock is served.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "clock.h"
#include "instrument.h"
#include "serial_port.h"
#include "sim_wire.h"

namespace qv::sim {

class SimPortProvider final : public SerialPortProvider {
 public:
  explicit SimPortProvider(VirtualClock& clock, LinkOptions options = {});
  SimPortProvider(const SimPortProvider&) = delete;
  SimPortProvider& operator=(const SimPortProvider&) = delete;

  // Connects the instrument to "COM" + comPortNumber and plugs it in now (its start state takes
  // effect and its timers run on the clock). The instrument must outlive this provider, and the
  // clock must outlive both. A port opened later on that number reaches this instrument.
  void attach(int32_t comPortNumber, Instrument& instrument);
  // A port that opens but has nothing connected. Ports neither attached nor added fail to open.
  void addEmptyPort(int32_t comPortNumber);
  // Call after driving an attached instrument directly (powerOn, powerOff, disconnect, ...) so
  // that its new timers and output are put on the clock.
  void sync(int32_t comPortNumber);

  std::unique_ptr<SerialPort> create(int32_t portNumber) override;

 private:
  VirtualClock& clock_;
  LinkOptions options_;
  using Wires = std::map<int32_t, std::shared_ptr<SimWire>>;
  std::shared_ptr<Wires> wires_;
};

}  // namespace qv::sim
