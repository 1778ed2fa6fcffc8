// The error log window with 10,000 instances of 100 messages each (offscreen): the time to insert
// them all and select the last one with the window shown, and the time to scroll and repaint
// once the log is that large (the window must stay responsive).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>

#include <string>

#include "frm_error_display.h"

namespace {

constexpr int kInstances = 10000;
constexpr int kMessages = 100;

void Fill(qv::ErrorLog& log) {
  const auto now = std::chrono::system_clock::now();
  for (int i = 0; i < kInstances; ++i) {
    const int32_t reference = log.A_InsertErrorInstance(
        "Warnings/Errors encountered while upgrading QV-3310 Telephone Line Monitor (Serial # " +
            std::to_string(331000000 + i) + ")",
        now);
    for (int m = 0; m < kMessages; ++m) {
      log.A_AddErrorToInstance(reference, "Error: Flash setup failed - Failed to save file " +
                                              std::to_string(m) +
                                              ".X to flash - the unit did not answer in time");
    }
  }
}

void BM_InsertAllAndSelectTheLast(benchmark::State& state) {
  for (auto _ : state) {
    qv::ErrorLog log;
    qv::ui::frmErrorDisplay window(log);
    window.Show();
    QApplication::processEvents();
    Fill(log);
    log.A_SelectErrorInstance(log.ReferenceNumberAt(log.prop_NumErrors()));
    window.viewport()->repaint();
    benchmark::DoNotOptimize(window.panelRect(kInstances));
  }
  state.counters["instances"] = kInstances;
  state.counters["messages"] = static_cast<double>(kInstances) * kMessages;
}
BENCHMARK(BM_InsertAllAndSelectTheLast)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same log without a window, for comparison: what the window adds to filling it.
void BM_FillTheLogAlone(benchmark::State& state) {
  for (auto _ : state) {
    qv::ErrorLog log;
    Fill(log);
    benchmark::DoNotOptimize(log.prop_NumErrors());
  }
}
BENCHMARK(BM_FillTheLogAlone)->Unit(benchmark::kMillisecond)->Iterations(3);

// One step of the user's scrolling or clicking in the full log: move, repaint.
void BM_ScrollAndRepaintTheFullLog(benchmark::State& state) {
  qv::ErrorLog log;
  qv::ui::frmErrorDisplay window(log);
  window.Show();
  QApplication::processEvents();
  Fill(log);
  log.SelectPosition(kInstances / 2);
  QScrollBar* bar = window.verticalScrollBar();
  int step = 0;
  for (auto _ : state) {
    bar->setValue(static_cast<int>((static_cast<int64_t>(step++) * 7919) % (bar->maximum() + 1)));
    window.viewport()->repaint();
  }
}
BENCHMARK(BM_ScrollAndRepaintTheFullLog)->Unit(benchmark::kMicrosecond);

void BM_SelectAnotherInstanceInTheFullLog(benchmark::State& state) {
  qv::ErrorLog log;
  qv::ui::frmErrorDisplay window(log);
  window.Show();
  QApplication::processEvents();
  Fill(log);
  int32_t position = 1;
  for (auto _ : state) {
    log.SelectPosition(position);
    window.viewport()->repaint();
    position = position % kInstances + 997;
  }
}
BENCHMARK(BM_SelectAnotherInstanceInTheFullLog)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
