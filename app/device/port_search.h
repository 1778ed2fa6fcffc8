// The probe of every port of a device search: side by side, one worker thread per port that owns
// the port's channel while it probes, or one port after another when no workers are given. Both
// give the same results, in the order of the port list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "port_probe.h"

namespace qv {

class Clock;
class UpgradeWorkers;

// What the probe of one port came to.
struct PortFinding {
  ProbeResult result = ProbeResult::Canceled;  // Canceled also when the port was never probed
  int32_t deviceType = 0;                      // Found: the type that answered
  // Found: the channel, open on the caller's thread. Null otherwise.
  std::shared_ptr<cls_QVComGeneric> channel;
  // NotOpened: why the port did not open. Found: why the channel could not be opened again on
  // the caller's thread after its worker let go of it ("" when it could).
  std::string error;
};

struct PortSearchHooks {
  // A new, closed channel for the port; called on the caller's thread.
  std::function<std::shared_ptr<cls_QVComGeneric>(const std::string& port)> newChannel;
  // Runs right after a unit was found, on the thread that owns its channel (the port's worker,
  // or the caller's thread without workers), so that found units can identify themselves side
  // by side. Without workers the search then checks cancel before the next port. May be null.
  std::function<void(size_t portIndex, int32_t deviceType,
                     const std::shared_ptr<cls_QVComGeneric>& channel)>
      found;
  // On the caller's thread whenever the ports still being probed or the found count change:
  // the names in port-list order. Without workers it names the one port being probed. May be
  // null.
  std::function<void(const std::vector<std::string>& probing, int32_t foundCount)> progress;
};

// Probes every port with rules. With workers, every port at once, each on a worker of its own;
// rules.canceled and hooks.found are then called on the workers, rules.allowed too. The caller's
// thread serves its events on clock while it waits. Without workers, one port after another,
// stopping at a cancel (the ports left are reported Canceled). The findings are in port order.
std::vector<PortFinding> ProbePorts(const std::vector<std::string>& ports, const ProbeRules& rules,
                                    const PortSearchHooks& hooks, UpgradeWorkers* workers,
                                    Clock& clock);

}  // namespace qv
