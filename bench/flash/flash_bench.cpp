// Host cost of rewriting a unit's flash: seven application files of about 15.8 KB each (434 of
// the 440 pages of the file area) loaded from object files and saved through the emulated unit,
// then the directory. Reports CPU time per KB of images and the commands sent per package; and
// the loading of text-form files of many items.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "clock.h"
#include "com_generic.h"
#include "emulator.h"
#include "qvxxxx_flash2.h"

namespace qv {
namespace {

constexpr int kFiles = 7;
constexpr int kProgramBytes = 15700;
constexpr int kRecordBytes = 32;

// An Extended Tektronix object file of `bytes` program bytes in 32-byte records.
std::string ObjectFile(int bytes, int seed) {
  std::string text;
  for (int at = 0; at < bytes; at += kRecordBytes) {
    const int n = std::min(kRecordBytes, bytes - at);
    char head[16];
    std::snprintf(head, sizeof head, "%%%02X6008%08X", 6 + 8 + 2 * n, at);
    text += head;
    for (int i = 0; i < n; ++i) {
      char pair[3];
      std::snprintf(pair, sizeof pair, "%02X", (at + i + seed) & 0xFF);
      text += pair;
    }
    text += "\r\n";
  }
  return text;
}

class Package {
 public:
  Package() {
    char pattern[] = "/tmp/qvflash-bench-XXXXXX";
    folder_ = mkdtemp(pattern);
    for (int i = 0; i < kFiles; ++i) {
      std::ofstream(Path(i), std::ios::binary) << ObjectFile(kProgramBytes, i);
    }
  }
  ~Package() { std::filesystem::remove_all(folder_); }
  std::string Path(int i) const { return folder_ + "/app" + std::to_string(i + 1) + ".x"; }

 private:
  std::string folder_;
};

void BM_WritePackageFillingTheFileArea(benchmark::State& state) {
  Package package;
  int64_t imageBytes = 0, commands = 0;
  for (auto _ : state) {
    state.PauseTiming();
    VirtualClock clock;
    sim::Instrument unit(sim::DefaultConfig(sim::Model::QV3310));
    sim::SimPortProvider ports(clock);
    ports.attach(1, unit);
    cls_QVComGeneric com(clock, ports);
    cls_QVxxxxFlash2 flash;
    std::string error;
    if (!com.A_ComOpen("LINK=COM1\r\nBAUD=9600\r\nTIMEOUT=2000", error) ||
        !flash.LinkToDevice(com, error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    state.ResumeTiming();

    bool ok = flash.InitDirectory(error);
    for (int i = 0; ok && i < kFiles; ++i) {
      int32_t type = 0, number = -1;
      ok = flash.LoadAppFileFromDisk(i + 1, "Application", "APP", package.Path(i), error) &&
           flash.SaveFileToFlash(type, number, error, true);
    }
    ok = ok && flash.SaveDirectory(error);

    state.PauseTiming();
    if (!ok) {
      state.SkipWithError(error.c_str());
      return;
    }
    int32_t total = 0, free = 0;
    flash.GetSpaceLeft(total, free);
    imageBytes = 0;
    for (int32_t i = 0, s, t, n, o, length; flash.GetFileInfo(i, s, t, n, o, length); ++i) {
      imageBytes += length;
    }
    commands = static_cast<int64_t>(unit.commands().size());
    state.ResumeTiming();
  }
  const double kb = static_cast<double>(imageBytes) / 1024.0;
  state.counters["image_KB"] = kb;
  state.counters["commands"] = static_cast<double>(commands);
  state.counters["cpu_per_KB"] = benchmark::Counter(
      kb, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WritePackageFillingTheFileArea)->Unit(benchmark::kMillisecond);

// Loading a text-form file of n distinct items: the time per item stays the same as n grows
// (the largest n is about what the reader's size cap lets through).
void BM_LoadTextFormOfManyItems(benchmark::State& state) {
  const auto n = static_cast<int32_t>(state.range(0));
  std::string text = "196613\r\n" + std::to_string(n) + "\r\n";
  for (int32_t i = 0; i < n; ++i) text += std::to_string(i) + ",-1,1,1\r\n7\r\n";
  char pattern[] = "/tmp/qvflash-bench-XXXXXX";
  const std::string folder = mkdtemp(pattern);
  const std::string path = folder + "/many.apf";
  std::ofstream(path, std::ios::binary) << text;
  cls_QVxxxxFlash2 flash;
  std::string error;
  int32_t type = 0, number = 0;
  for (auto _ : state) {
    if (!flash.LoadFileFromDisk(path, error, type, number)) {
      state.SkipWithError(error.c_str());
      break;
    }
  }
  std::filesystem::remove_all(folder);
  state.SetComplexityN(n);
  state.counters["per_item"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
}
BENCHMARK(BM_LoadTextFormOfManyItems)
    ->RangeMultiplier(4)
    ->Range(512, 16384)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
