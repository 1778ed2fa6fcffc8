// Times the device search over qvsim units (wire timing) and silent pseudo-terminals (a converter
// with no instrument): 2 units + 14 silent ports against 2 units + 1 silent port, and 16 units
// against one. Two measures: the port probe of the search alone, side by side on worker threads
// and one port after another (the probe component, in this process), and `qvtool search` as a
// whole process (start pause, probe, identification, end). Prints min/median/max of the runs
// and the ratios of the medians.
// Usage: bench_search [REPEATS] [--probe-only | --qvtool-only]   (REPEATS default 3)
#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "com_generic.h"
#include "port_search.h"
#include "pty_pair.h"
#include "qt_event_pump.h"
#include "qt_serial_port.h"
#include "qt_upgrade_workers.h"
#include "sim_bed.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Layout {
  const char* name;
  int units;
  int silent;
};

// qvsim units on COM1..COMn, silent ptys after them.
class Ports {
 public:
  explicit Ports(const Layout& layout) {
    std::vector<qv::test::SimUnit> units;
    for (int n = 1; n <= layout.units; ++n) units.push_back(qv::test::SimBed::Unit(1, n));
    ok_ = bed_.Start(units, {"--wire-timing"});
    for (int n = 1; n <= layout.units; ++n) add(bed_.Link(n));
    for (int s = 0; s < layout.silent; ++s) {
      silent_.push_back(std::make_unique<qv::test::PtyPair>());
      ok_ = ok_ && silent_.back()->ok();
      add(silent_.back()->slavePath());
    }
  }
  bool ok() const { return ok_; }
  const std::string& map() const { return map_; }
  const std::vector<std::string>& names() const { return names_; }
  std::string list() const {
    std::string joined;
    for (const auto& n : names_) joined += (joined.empty() ? "" : ",") + n;
    return joined;
  }
  const qv::test::SimBed& bed() const { return bed_; }

 private:
  void add(const std::string& path) {
    names_.push_back("COM" + std::to_string(names_.size() + 1));
    map_ += (map_.empty() ? "" : ";") + names_.back() + "=" + path;
  }

  qv::test::SimBed bed_;
  std::vector<std::unique_ptr<qv::test::PtyPair>> silent_;
  std::string map_;
  std::vector<std::string> names_;
  bool ok_ = false;
};

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// The probe component alone; -1 when it did not find every unit.
double ProbeMs(const Ports& ports, int units, bool sideBySide) {
  qv::QtEventPump pump;
  qv::SystemClock clock{&pump};
  qv::QtSerialPortProvider provider(qv::ComPortMap::Build(ports.map(), "", {}));
  qv::QtUpgradeWorkers workers;
  qv::PortSearchHooks hooks;
  hooks.newChannel = [&](const std::string&) {
    return std::make_shared<qv::cls_QVComGeneric>(clock, provider);
  };
  const auto start = Clock::now();
  const auto findings = qv::ProbePorts(ports.names(), qv::ProbeRules{}, hooks,
                                       sideBySide ? &workers : nullptr, clock);
  const double ms = Ms(Clock::now() - start);
  const auto found = std::count_if(findings.begin(), findings.end(), [](const auto& f) {
    return f.result == qv::ProbeResult::Found;
  });
  return found == units ? ms : -1;
}

// `qvtool search` over the ports as a whole process; -1 when it failed.
double QvtoolMs(const Ports& ports) {
  const auto start = Clock::now();
  const auto result = qv::test::RunProgram(
      QVTOOL_PATH, {"search", "--ports", ports.list(), "--json"},
      {{"QVUPDATE_PORTS", ports.map()}, {"XDG_DATA_HOME", ports.bed().Data()}}, true);
  const double ms = Ms(Clock::now() - start);
  return result.exitCode == 0 ? ms : -1;
}

struct Spread {
  double min = 0, median = 0, max = 0;
};

Spread Of(std::vector<double> runs) {
  std::sort(runs.begin(), runs.end());
  return {runs.front(), runs[runs.size() / 2], runs.back()};
}

void Print(const char* what, const Layout& l, const Spread& s) {
  std::printf("%-34s %-18s min %8.0f  median %8.0f  max %8.0f ms\n", what, l.name, s.min, s.median,
              s.max);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int repeats = 3;
  bool probe = true, qvtool = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--probe-only") == 0) {
      qvtool = false;
    } else if (std::strcmp(argv[i], "--qvtool-only") == 0) {
      probe = false;
    } else {
      repeats = std::max(1, std::atoi(argv[i]));
    }
  }
  // Each pair: the search measured, then the one it is compared with.
  const Layout pairs[2][2] = {{{"2 units+14 silent", 2, 14}, {"2 units+1 silent", 2, 1}},
                              {{"16 units", 16, 0}, {"1 unit", 1, 0}}};
  struct Measure {
    const char* name;
    bool on;
    std::function<double(const Ports&, int)> run;
  };
  const Measure measures[] = {
      {"probe, side by side", probe,
       [](const Ports& p, int units) { return ProbeMs(p, units, true); }},
      {"probe, one after another", probe,
       [](const Ports& p, int units) { return ProbeMs(p, units, false); }},
      {"qvtool search (whole process)", qvtool, [](const Ports& p, int) { return QvtoolMs(p); }},
  };
  for (const Measure& m : measures) {
    if (!m.on) continue;
    for (const auto& pair : pairs) {
      Spread spreads[2];
      for (int k = 0; k < 2; ++k) {
        const Layout& layout = pair[k];
        const Ports ports(layout);
        if (!ports.ok()) {
          std::fprintf(stderr, "could not start the ports of %s\n", layout.name);
          return 1;
        }
        std::vector<double> runs;
        for (int r = 0; r < repeats; ++r) {
          const double ms = m.run(ports, layout.units);
          if (ms < 0) {
            std::fprintf(stderr, "%s on %s failed\n", m.name, layout.name);
            return 1;
          }
          runs.push_back(ms);
        }
        spreads[k] = Of(runs);
        Print(m.name, layout, spreads[k]);
      }
      std::printf("%-34s %s / %s = %.2f x (medians)\n\n", m.name, pair[0].name, pair[1].name,
                  spreads[0].median / spreads[1].median);
    }
  }
  return 0;
}
