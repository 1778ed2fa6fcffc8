// qvsim as a child process serving emulated instruments on pseudo-terminals; stopped (and
// waited for) when the object goes.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace qv::test {

class SimProcess {
 public:
  // Starts qvsim with the arguments and waits (at most 10 s) until it reports "ready".
  SimProcess(const std::string& program, const std::vector<std::string>& args);
  ~SimProcess();
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;
  bool ready() const { return ready_; }
  // Stops the emulator (its dump and log files are written) and waits for it.
  void stop();
  // The processor time the emulator used in its whole run, once stopped.
  double cpuMs() const { return cpuMs_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  bool ready_ = false;
  double cpuMs_ = 0;
};

}  // namespace qv::test
