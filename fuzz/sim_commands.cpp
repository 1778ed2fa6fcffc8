// The emulated instrument's side of the line, as qvsim offers it on a pseudo-terminal: a model
// byte (as in the device target), then what a host sends, each carriage return ending a command
// and each zero byte a line break, with the unit's timers run between commands. Its flash keeps
// its size whatever it is told.
#include "check.h"
#include "instrument.h"

using namespace qv;
using qv::fuzz::Require;

namespace {

constexpr uint64_t kCommandGapMs = 20;
constexpr uint64_t kSettleMs = 10000;

void RunUntil(sim::Instrument& unit, uint64_t untilMs) {
  while (auto due = unit.nextTimerMs()) {
    if (*due > untilMs) break;
    unit.advance(*due);
  }
  unit.takeOutput();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  sim::InstrumentConfig config = sim::DefaultConfig(static_cast<sim::Model>(1 + data[0] % 3));
  sim::Instrument unit(std::move(config));
  uint64_t now = 0;
  unit.start(now);
  RunUntil(unit, now += kSettleMs);

  std::string command;
  for (size_t i = 1; i < size; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == '\0') {
      unit.lineBreak(now);
    } else {
      command += c;
      if (c != '\r') continue;
      unit.receive(now, command, unit.baud());
      command.clear();
    }
    RunUntil(unit, now += kCommandGapMs);
  }
  RunUntil(unit, now += kSettleMs);
  Require(unit.flash().size() == sim::kFlashSize, "the flash keeps its size");
  return 0;
}
