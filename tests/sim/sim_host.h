// A bare host for talking to an emulated instrument through the in-process serial port: send a
// line, serve the virtual clock, read the answer line.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "emulator.h"

namespace qv::sim::test {

class SimHost {
 public:
  explicit SimHost(Instrument& instrument, LinkOptions options = {});

  // Opens (or reopens) COM1 at this speed; the input collected so far is dropped.
  bool open(int32_t baud);
  void close() { port_->close(); }
  void send(const std::string& command) { port_->write(command + "\r"); }
  // Sends the command and returns the first answer line, or nullopt after timeoutMs.
  std::optional<std::string> ask(const std::string& command, uint32_t timeoutMs = 1000);
  // Serves until the text has arrived and removes everything up to it.
  bool waitFor(const std::string& text, uint32_t timeoutMs);
  // Serves the clock for this long and returns everything received (consumed).
  std::string collect(uint32_t ms);
  void pause(uint32_t ms) { clock_.sleepMs(ms); }
  // After driving the instrument directly (power, line).
  void sync() { provider_.sync(1); }
  VirtualClock& clock() { return clock_; }

 private:
  VirtualClock clock_;
  SimPortProvider provider_;
  std::unique_ptr<SerialPort> port_;
  std::string input_;
};

}  // namespace qv::sim::test
