// Times the library and a peer doing the same work on the same data, alternately, and prints
// both spreads and their ratio.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace qvdsp_bench {

struct Spread {
  double min = 0;
  double median = 0;
  double max = 0;
};

inline Spread SpreadOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {values.front(), values[values.size() / 2], values.back()};
}

struct Settings {
  int repeats = 15;
  double batchSeconds = 0.01;  // each timed batch lasts at least this long
  std::string filter;          // only cases whose name contains it
};

template <class Work>
double SecondsPerCall(Work& work, int calls) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; ++i) work();
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  return spent.count() / calls;
}

inline void PrintHeader() {
  std::printf("%-34s %21s %21s %7s %7s\n", "case", "ours us min/med/max", "peer us min/med/max",
              "ratio", "best");
}

inline bool Selected(const Settings& settings, const std::string& name) {
  return name.find(settings.filter) != std::string::npos;
}

// Prints the spread of the time per call of each, the ratio of the medians and of the minima.
template <class Ours, class Peer>
void Compare(const Settings& settings, const std::string& name, Ours ours, Peer peer) {
  if (!Selected(settings, name)) return;
  ours();
  peer();
  const double once = std::max(SecondsPerCall(ours, 1), SecondsPerCall(peer, 1));
  const int calls = std::max(1, static_cast<int>(settings.batchSeconds / std::max(once, 1e-9)));
  std::vector<double> oursTimes;
  std::vector<double> peerTimes;
  for (int r = 0; r < settings.repeats; ++r) {
    oursTimes.push_back(SecondsPerCall(ours, calls));
    peerTimes.push_back(SecondsPerCall(peer, calls));
  }
  const Spread o = SpreadOf(oursTimes);
  const Spread p = SpreadOf(peerTimes);
  std::printf("%-34s %6.1f/%6.1f/%7.1f %6.1f/%6.1f/%7.1f %7.2f %7.2f\n", name.c_str(), o.min * 1e6,
              o.median * 1e6, o.max * 1e6, p.min * 1e6, p.median * 1e6, p.max * 1e6,
              o.median / p.median, o.min / p.min);
  std::fflush(stdout);
}

}  // namespace qvdsp_bench
