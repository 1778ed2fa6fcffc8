// FFT_Real against FFTW's real-to-complex transform (planned with FFTW_MEASURE) doing the same
// work: Hann window, transform, |X[k]| / N for the first N/2 bins of every block.
#include <fftw3.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_cases.h"
#include "qvdsp1.h"
#include "side_by_side.h"
#include "test_signals.h"

namespace qvdsp_bench {
namespace {

constexpr int32_t kHann = 2;
constexpr int32_t kMagnitude = 1;
// Samples per call at every size, so that every size moves the same amount of data.
constexpr int kSamplesPerCall = 1 << 19;

// FFTW with the window and magnitude passes a caller would write around it.
class FftwPeer {
 public:
  explicit FftwPeer(int m)
      : n_(1 << m),
        window_(n_),
        in_(fftw_alloc_real(n_)),
        out_(fftw_alloc_complex(n_ / 2 + 1)),
        plan_(fftw_plan_dft_r2c_1d(n_, in_, out_, FFTW_MEASURE)) {
    const double d = 1.0 / (n_ - 1);
    for (int i = 0; i < n_; ++i) window_[i] = 0.5 - 0.5 * std::cos(6.2831853 * (i * d));
  }
  ~FftwPeer() {
    fftw_destroy_plan(plan_);
    fftw_free(out_);
    fftw_free(in_);
  }
  FftwPeer(const FftwPeer&) = delete;
  FftwPeer& operator=(const FftwPeer&) = delete;

  void Run(const double* input, int blocks, double* output) {
    const double scale = 1.0 / n_;
    for (int b = 0; b < blocks; ++b) {
      const double* block = input + static_cast<ptrdiff_t>(b) * n_;
      for (int i = 0; i < n_; ++i) in_[i] = block[i] * window_[i];
      fftw_execute(plan_);
      double* mag = output + static_cast<ptrdiff_t>(b) * (n_ / 2);
      for (int k = 0; k < n_ / 2; ++k) {
        mag[k] = scale * std::sqrt(out_[k][0] * out_[k][0] + out_[k][1] * out_[k][1]);
      }
    }
  }

 private:
  int n_;
  std::vector<double> window_;
  double* in_;
  fftw_complex* out_;
  fftw_plan plan_;
};

}  // namespace

void FftCases(const Settings& settings) {
  for (int m = 8; m <= 16; ++m) {
    const std::string name = "FFT_Real Hann |X| 2^" + std::to_string(m) + " vs FFTW";
    if (!Selected(settings, name)) continue;  // planning alone takes a while
    const int n = 1 << m;
    const int blocks = kSamplesPerCall / n;
    const std::vector<double> input = qvdsp_test::Noise(kSamplesPerCall, m);
    std::vector<double> ours(kSamplesPerCall / 2);
    std::vector<double> theirs(kSamplesPerCall / 2);
    FftwPeer fftw(m);
    Compare(
        settings, name,
        [&] {
          FFT_Real(m, blocks, input.data(), 0, n, kHann, n, ours.data(), 0, n / 2, kMagnitude);
        },
        [&] { fftw.Run(input.data(), blocks, theirs.data()); });
  }
}

}  // namespace qvdsp_bench
