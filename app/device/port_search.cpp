/*
 * Runs ProbePort over a list of ports and collects one finding per port. With workers, each thread
 * probes through its own channel, lets go of it and posts its end to the caller's thread, which
 * keeps the counts, shows progress and finally reopens the channels of the found units. Without
 * workers the same steps run in a plain loop on the caller's thread.
 */
#include "port_search.h"

#include "com_generic.h"
#include "upgrade_workers.h"

namespace qv {

namespace {

// How long the caller's thread serves its events between looks at the workers still probing.
constexpr uint32_t kWorkerWaitSliceMs = 1000;

std::vector<PortFinding> ProbeOneAfterAnother(const std::vector<std::string>& ports,
                                              const ProbeRules& rules,
                                              const PortSearchHooks& hooks) {
  // Findings start out as Canceled, so leaving the loop early needs no further marking of the
  // ports not reached.
  std::vector<PortFinding> findings(ports.size());
  int32_t found = 0;
  for (size_t i = 0; i < ports.size(); ++i) {
    PortFinding& f = findings[i];
    if (hooks.progress) hooks.progress({ports[i]}, found);
    auto channel = hooks.newChannel(ports[i]);
    f.result = ProbePort(*channel, ports[i], rules, f.deviceType, f.error);
    if (f.result == ProbeResult::Canceled) break;
    if (f.result != ProbeResult::Found) continue;
    f.channel = std::move(channel);
    ++found;
    // Shown a second time so that the raised count is visible before the found hook runs.
    if (hooks.progress) hooks.progress({ports[i]}, found);
    if (hooks.found) hooks.found(i, f.deviceType, f.channel);
    // The unit just found keeps its finding and its open channel; only the ports after it are
    // given up.
    if (rules.canceled && rules.canceled()) break;
  }
  return findings;
}

std::vector<PortFinding> ProbeSideBySide(const std::vector<std::string>& ports,
                                         const ProbeRules& rules, const PortSearchHooks& hooks,
                                         UpgradeWorkers& workers, Clock& clock) {
  std::vector<PortFinding> findings(ports.size());
  std::vector<std::shared_ptr<cls_QVComGeneric>> channels;
  channels.reserve(ports.size());
  // All channels exist before the first worker starts. Neither vector is resized while workers
  // run, and each worker uses only its own element, so no lock is needed.
  for (const auto& port : ports) channels.push_back(hooks.newChannel(port));

  // Touched only on the caller's thread, through Post.
  std::vector<bool> probing(ports.size(), true);
  size_t running = ports.size();
  int32_t found = 0;
  auto showProgress = [&] {
    if (!hooks.progress) return;
    std::vector<std::string> names;
    for (size_t i = 0; i < ports.size(); ++i) {
      if (probing[i]) names.push_back(ports[i]);
    }
    hooks.progress(names, found);
  };
  showProgress();

  for (size_t i = 0; i < ports.size(); ++i) {
    // The index is captured by value because the loop moves on; the rest is captured by reference
    // and must outlive the threads.
    workers.Start([&, i] {
      PortFinding& f = findings[i];
      cls_QVComGeneric& channel = *channels[i];
      f.result = ProbePort(channel, ports[i], rules, f.deviceType, f.error);
      if (f.result == ProbeResult::Found && hooks.found) hooks.found(i, f.deviceType, channels[i]);
      // The port belongs to this thread: let go of it here so that the caller opens it as its own.
      channel.A_ComRelease();
      // Posted as the worker's last step, when its finding is complete, so the caller's thread can
      // read the result.
      workers.Post([&, i] {
        probing[i] = false;
        --running;
        if (findings[i].result == ProbeResult::Found) ++found;
        showProgress();
      });
    });
  }
  while (running > 0) clock.serveFor(kWorkerWaitSliceMs, [&running] { return running == 0; });
  // The count reaches zero through posts, while a thread may still be finishing; joining ensures
  // none is left using this function's locals.
  workers.JoinAll();

  for (size_t i = 0; i < ports.size(); ++i) {
    PortFinding& f = findings[i];
    if (f.result != ProbeResult::Found) continue;
    f.channel = std::move(channels[i]);
    // If reopening fails, the finding stays Found with a closed channel and the reason in error,
    // so callers must check error before using the channel.
    if (!f.channel->A_ComOpen("", f.error)) f.channel->A_ComClose();
  }
  return findings;
}

}  // namespace

std::vector<PortFinding> ProbePorts(const std::vector<std::string>& ports, const ProbeRules& rules,
                                    const PortSearchHooks& hooks, UpgradeWorkers* workers,
                                    Clock& clock) {
  if (!workers || ports.empty()) return ProbeOneAfterAnother(ports, rules, hooks);
  return ProbeSideBySide(ports, rules, hooks, *workers, clock);
}

}  // namespace qv
