// Magnitude spectra of 256 Hann-windowed blocks of 4096 samples: FFT_Real against FFTW (r2c,
// FFTW_ESTIMATE) doing the same work (window, transform, |X[k]| / N for the first N/2 bins).
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <random>
#include <vector>

#include "qvdsp1.h"

namespace {

constexpr int kOrder = 12;
constexpr int kPoints = 1 << kOrder;
constexpr int kBlocks = 256;
constexpr int kHann = 2;
constexpr int kMagnitude = 1;

std::vector<double> Signal() {
  std::mt19937 gen(7);
  std::normal_distribution<double> dist;
  std::vector<double> x(kPoints * kBlocks);
  for (double& v : x) v = dist(gen);
  return x;
}

void BM_FFT_Real(benchmark::State& state) {
  const std::vector<double> input = Signal();
  std::vector<double> output(kPoints / 2 * kBlocks);
  for (auto _ : state) {
    FFT_Real(kOrder, kBlocks, input.data(), 0, kPoints, kHann, kPoints, output.data(), 0,
             kPoints / 2, kMagnitude);
    benchmark::DoNotOptimize(output.data());
  }
  state.SetItemsProcessed(state.iterations() * kBlocks);
}

void BM_FFTW_r2c(benchmark::State& state) {
  const std::vector<double> input = Signal();
  std::vector<double> output(kPoints / 2 * kBlocks);
  std::vector<double> window(kPoints);
  const double d = 1.0 / (kPoints - 1);
  for (int i = 0; i < kPoints; ++i) window[i] = 0.5 - 0.5 * std::cos(6.2831853 * (i * d));
  double* in = fftw_alloc_real(kPoints);
  fftw_complex* out = fftw_alloc_complex(kPoints / 2 + 1);
  fftw_plan plan = fftw_plan_dft_r2c_1d(kPoints, in, out, FFTW_ESTIMATE);
  const double scale = 1.0 / kPoints;
  for (auto _ : state) {
    for (int b = 0; b < kBlocks; ++b) {
      const double* block = input.data() + b * kPoints;
      for (int i = 0; i < kPoints; ++i) in[i] = block[i] * window[i];
      fftw_execute(plan);
      double* mag = output.data() + b * (kPoints / 2);
      for (int k = 0; k < kPoints / 2; ++k)
        mag[k] = scale * std::sqrt(out[k][0] * out[k][0] + out[k][1] * out[k][1]);
    }
    benchmark::DoNotOptimize(output.data());
  }
  state.SetItemsProcessed(state.iterations() * kBlocks);
  fftw_destroy_plan(plan);
  fftw_free(out);
  fftw_free(in);
}

}  // namespace

BENCHMARK(BM_FFT_Real)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FFTW_r2c)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
