// The emulator's own cost and the line time it models: reading the whole 128 KB flash through
// the in-process serial port with 128-byte "FR" commands, as the flash file system reads it.
// Reports CPU time per read of the flash and, with wire timing, the virtual seconds the read
// takes at 9600 and 115200 baud.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "emulator.h"

namespace qv::sim {
namespace {

constexpr int kChunk = 128;

class Host {
 public:
  Host(Instrument& unit, bool wireTiming) : provider_(clock_, LinkOptions{wireTiming}) {
    provider_.attach(1, unit);
    port_ = provider_.create(1);
    port_->onReadyRead = [this] { input_ += port_->readAll(); };
    open(9600);
  }

  void open(int32_t baud) {
    std::string error;
    port_->close();
    port_->open({baud, 8, 1.0}, error);
  }

  // The unit and the host to 115200 baud, as the host raises the speed.
  void boost() {
    port_->write(">HN27=4\r");
    clock_.sleepMs(100);
    open(115200);
  }

  bool ask(const std::string& command) {
    port_->write(command + "\r");
    const bool answered =
        clock_.serveFor(5000, [this] { return input_.find('\r') != std::string::npos; });
    input_.clear();
    return answered;
  }

  // Every byte of the flash, block by block.
  bool readFlash() {
    for (int block = 0; block < static_cast<int>(kFlashSize / kBlockSize); ++block) {
      if (!ask("FL" + std::to_string(block))) return false;
      for (uint32_t offset = 0; offset < kBlockSize; offset += kChunk) {
        if (!ask("FR" + std::to_string(offset) + "|" + std::to_string(kChunk))) return false;
      }
    }
    return true;
  }

  VirtualClock& clock() { return clock_; }

 private:
  VirtualClock clock_;
  SimPortProvider provider_;
  std::unique_ptr<SerialPort> port_;
  std::string input_;
};

void BM_ReadWholeFlash(benchmark::State& state) {
  Instrument unit(DefaultConfig(Model::QV3310));
  Host host(unit, false);
  for (auto _ : state) {
    if (!host.readFlash()) state.SkipWithError("no answer");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFlashSize);
}
BENCHMARK(BM_ReadWholeFlash)->Unit(benchmark::kMillisecond);

void BM_ReadWholeFlashWireTime(benchmark::State& state) {
  const auto baud = static_cast<int32_t>(state.range(0));
  Instrument unit(DefaultConfig(Model::QV3310));
  Host host(unit, true);
  if (baud == 115200) host.boost();
  uint64_t virtualMs = 0;
  for (auto _ : state) {
    const uint64_t start = host.clock().elapsedTotal();
    if (!host.readFlash()) state.SkipWithError("no answer");
    virtualMs = host.clock().elapsedTotal() - start;
  }
  state.counters["line_seconds"] = static_cast<double>(virtualMs) / 1000.0;
}
BENCHMARK(BM_ReadWholeFlashWireTime)->Arg(9600)->Arg(115200)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv::sim

BENCHMARK_MAIN();
