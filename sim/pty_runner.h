// Serves emulated instruments on pseudo-terminals in real time: each instrument sits behind the
// master side of its own pty, and a host opens the slave (or a symbolic link to it) as it would
// open a serial port. The host's line speed is read from the slave's settings, so a host at the
// wrong speed receives garbage. Linux (POSIX ptys).
#pragma once

#include <csignal>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host_line.h"
#include "instrument.h"

namespace qv::sim {

class PtyRunner {
 public:
  struct Options {
    bool wireTiming = false;  // each byte costs 10/baud seconds, both ways
    // Receives every traffic entry as it happens, with the index of its instrument.
    std::function<void(size_t, const TrafficEntry&)> trace;
    // When set to non-zero (by a signal handler), every instrument is switched off and on again
    // and the flag cleared. SIGUSR1 is let through only while waiting, like the stop signals.
    volatile std::sig_atomic_t* powerCycle = nullptr;
  };

  explicit PtyRunner(Options options);
  ~PtyRunner();  // closes the ptys and removes the links this runner made
  PtyRunner(const PtyRunner&) = delete;
  PtyRunner& operator=(const PtyRunner&) = delete;

  // Opens a pty for the instrument and, when linkPath is not empty, points a symbolic link at
  // its slave (an existing symbolic link is replaced; any other file is left and refused).
  bool add(Instrument& instrument, const std::string& linkPath, std::string& slavePath,
           std::string& error);
  // Plugs the instruments in and serves them until stop becomes non-zero. SIGTERM, SIGINT and
  // SIGHUP are blocked except while waiting, so a handler that sets stop ends the wait at once.
  void run(const volatile std::sig_atomic_t& stop);

 private:
  struct Unit;
  uint64_t nowUs() const;
  void serve(Unit& unit, size_t index, uint64_t nowUs);

  Options options_;
  uint64_t startNs_;
  std::vector<std::unique_ptr<Unit>> units_;
};

// The line speed a terminal's settings stand for (0 when unknown).
int32_t BaudOfTerminal(int fd);

}  // namespace qv::sim
