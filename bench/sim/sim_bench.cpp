// The emulator's own cost and the line time it models: reading the whole 128 KB flash through
// the in-process serial port with 128-byte "FR" commands, as the flash file system reads it.
// Reports CPU time per read of the flash and, with wire timing, the virtual seconds the read
// takes at 9600 and 115200 baud.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "emulator.h"
#include "sim_host.h"

namespace qv::sim {
namespace {

constexpr int kChunk = 128;

// Every byte of the flash, block by block, as the flash file system reads it.
bool ReadFlash(test::SimHost& host) {
  for (int block = 0; block < static_cast<int>(kFlashSize / kBlockSize); ++block) {
    if (!host.ask("FL" + std::to_string(block), 5000)) return false;
    for (uint32_t offset = 0; offset < kBlockSize; offset += kChunk) {
      if (!host.ask("FR" + std::to_string(offset) + "|" + std::to_string(kChunk), 5000)) {
        return false;
      }
    }
  }
  return true;
}

void BM_ReadWholeFlash(benchmark::State& state) {
  Instrument unit(DefaultConfig(Model::QV3310));
  test::SimHost host(unit, LinkOptions{false});
  host.open(9600);
  for (auto _ : state) {
    if (!ReadFlash(host)) state.SkipWithError("no answer");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFlashSize);
}
BENCHMARK(BM_ReadWholeFlash)->Unit(benchmark::kMillisecond);

void BM_ReadWholeFlashWireTime(benchmark::State& state) {
  const auto baud = static_cast<int32_t>(state.range(0));
  Instrument unit(DefaultConfig(Model::QV3310));
  test::SimHost host(unit, LinkOptions{true});
  host.open(9600);
  if (baud == 115200) {  // the unit and then the host to 115200 baud, as the host raises it
    host.send(">HN27=4");
    host.pause(100);
    host.open(115200);
  }
  uint64_t virtualMs = 0;
  for (auto _ : state) {
    const uint64_t start = host.clock().elapsedTotal();
    if (!ReadFlash(host)) state.SkipWithError("no answer");
    virtualMs = host.clock().elapsedTotal() - start;
  }
  state.counters["line_seconds"] = static_cast<double>(virtualMs) / 1000.0;
}
BENCHMARK(BM_ReadWholeFlashWireTime)->Arg(9600)->Arg(115200)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv::sim

BENCHMARK_MAIN();
