// Times `qvtool update` of 1, 4, 8 and 16 emulated QV-3310 units (qvsim with wire timing, one
// pseudo-terminal each), one after the other and with --parallel, as a ratio to the one-unit
// run: the whole run, which also holds the device search and the end of the program, and the
// update run alone (first progress report to the first result row). Also reports the processor
// time of qvtool and of qvsim.
// Usage: bench_parallel_update [REPEATS] [--parallel-only]
//        (REPEATS default 3; the sequential runs are made once)
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sim_bed.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
  double wallMs = 0;    // the whole qvtool run
  double updateMs = 0;  // from the first progress report to the first result row
  double hostCpuMs = 0;
  double simCpuMs = 0;
  bool ok = false;
};

double ChildrenCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

Run UpdateUnits(int count, bool parallel) {
  qv::test::SimBed bed;
  std::vector<qv::test::SimUnit> units;
  for (int n = 1; n <= count; ++n) units.push_back(qv::test::SimBed::Unit(1, n));
  Run run;
  if (!bed.Start(units, {"--wire-timing"})) return run;
  std::vector<std::string> args{"update", "--ports", bed.Ports(), "--json"};
  if (parallel) args.push_back("--parallel");
  // qvsim is not waited for before it stops: the children's time here is qvtool's alone.
  const double cpuBefore = ChildrenCpuMs();
  const auto start = Clock::now();
  Clock::time_point firstReport{}, firstRow{};
  const auto result = bed.Run(QVTOOL_PATH, args, [&](int, const std::string& out) {
    if (firstReport == Clock::time_point{} && out.find("\"title\"") != std::string::npos) {
      firstReport = Clock::now();
    }
    if (firstRow == Clock::time_point{} && out.find("\"statusMessage\"") != std::string::npos) {
      firstRow = Clock::now();
    }
  });
  const auto end = Clock::now();
  run.hostCpuMs = ChildrenCpuMs() - cpuBefore;
  bed.Stop();
  run.simCpuMs = bed.simCpuMs();
  run.wallMs = Ms(end - start);
  run.updateMs = firstRow == Clock::time_point{} ? 0 : Ms(firstRow - firstReport);
  run.ok = result.exitCode == 0;
  if (!run.ok) std::fprintf(stderr, "%d units: qvtool failed\n%s\n", count, result.err.c_str());
  return run;
}

struct Spread {
  double min, median, max;
};

Spread Of(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {values.front(), values[values.size() / 2], values.back()};
}

}  // namespace

int main(int argc, char** argv) {
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const bool parallelOnly = argc > 2 && std::string(argv[2]) == "--parallel-only";
  // The one-unit time: the median of as many runs as the others get.
  std::vector<double> baseWhole, baseUpdate;
  for (int r = 0; r < repeats; ++r) {
    const Run run = UpdateUnits(1, false);
    if (!run.ok) return 1;
    baseWhole.push_back(run.wallMs);
    baseUpdate.push_back(run.updateMs);
  }
  const Run base{Of(baseWhole).median, Of(baseUpdate).median, 0, 0, true};
  std::printf("one unit (median of %d): whole run %.0f ms, update %.0f ms\n\n", repeats,
              base.wallMs, base.updateMs);
  std::printf("%-10s %5s  %-26s %-26s %11s %11s\n", "mode", "units", "whole run / one unit",
              "update / one unit", "qvtool CPU", "qvsim CPU");
  std::printf("%-10s %5s  %-26s %-26s %11s %11s\n", "", "", "min    median max",
              "min    median max", "ms (median)", "ms (median)");
  bool ok = true;
  for (const bool parallel : {false, true}) {
    if (parallelOnly && !parallel) continue;
    for (const int count : {1, 4, 8, 16}) {
      std::vector<double> whole, update, hostCpu, simCpu;
      for (int r = 0; r < (parallel ? repeats : 1); ++r) {
        const Run run = UpdateUnits(count, parallel);
        ok = ok && run.ok;
        whole.push_back(run.wallMs / base.wallMs);
        update.push_back(run.updateMs / base.updateMs);
        hostCpu.push_back(run.hostCpuMs);
        simCpu.push_back(run.simCpuMs);
      }
      const Spread w = Of(whole), u = Of(update);
      std::printf(
          "%-10s %5d  %5.2f  %5.2f  %5.2f        %5.2f  %5.2f  %5.2f        %11.0f %11.0f\n",
          parallel ? "parallel" : "sequence", count, w.min, w.median, w.max, u.min, u.median, u.max,
          Of(hostCpu).median, Of(simCpu).median);
      std::fflush(stdout);
    }
  }
  std::printf("\ntarget: 16 units in parallel within 1.2 x the one-unit time\n");
  return ok ? 0 : 1;
}
