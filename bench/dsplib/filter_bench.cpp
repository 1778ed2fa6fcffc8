// Filt_IIRResponse and FIRResponse against their plain forms on the same signal.
#include <cmath>
#include <string>
#include <vector>

#include "bench_cases.h"
#include "qvdsp1.h"
#include "reference_kernels.h"
#include "test_signals.h"

namespace qvdsp_bench {
namespace {

// The IIR cases filter all 1,048,576 samples per call; the FIR cases take only the first quarter,
// 262,144.
constexpr int kSamples = 1 << 20;

// A cascade of stable resonators spread over the band; record 0 is unused.
std::vector<QvIirSection> Resonators(int count) {
  std::vector<QvIirSection> sections(count + 1, QvIirSection{});
  for (int k = 1; k <= count; ++k) {
    // The radius ends at 0.99 and so stays below 1, which keeps every pole pair inside the unit
    // circle; the angle stays below 3, just short of pi. With count 3 the radii are 0.93, 0.96 and
    // 0.99 at angles 0.75, 1.5 and 2.25.
    const double radius = 0.9 + 0.09 * k / count;
    const double angle = 3.0 * k / (count + 1);
    sections[k] = {-2 * radius * std::cos(angle), radius * radius, 0.3, 0.2, 0.1, 0, 0, 0};
  }
  return sections;
}

}  // namespace

void FilterCases(const Settings& settings) {
  const std::vector<double> input = qvdsp_test::Noise(kSamples, 1);
  std::vector<double> ours(kSamples);
  std::vector<double> theirs(kSamples);
  for (int count : {1, 3, 6, 12}) {
    // The filter state w0, w1 and w2 lives in the section records, so each side needs its own
    // copy; a shared one would let one side's run disturb the other's.
    std::vector<QvIirSection> a = Resonators(count);
    std::vector<QvIirSection> b = Resonators(count);
    Compare(
        settings, "Filt_IIRResponse " + std::to_string(count) + " sections",
        [&] { Filt_IIRResponse(input.data(), ours.data(), kSamples - 1, a.data(), count); },
        [&] {
          // The plain form starts each call from rest, and this clearing is part of its measured
          // time.
          for (int k = 1; k <= count; ++k) b[k].w0 = b[k].w1 = b[k].w2 = 0;
          qvdsp_reference::IirResponse(input.data(), theirs.data(), kSamples - 1, b.data(), count);
        });
  }
  const int firSamples = kSamples / 4;
  for (int taps : {16, 31, 127, 255}) {
    const std::vector<double> coefficients = qvdsp_test::Noise(taps, 2);
    // One buffer per side, zeroed once per tap count and not cleared here between timed calls.
    std::vector<double> a(taps);
    std::vector<double> b(taps);
    Compare(
        settings, "FIRResponse " + std::to_string(taps) + " taps",
        [&] {
          FIRResponse(input.data(), firSamples, coefficients.data(), a.data(), taps, ours.data(),
                      firSamples);
        },
        [&] {
          qvdsp_reference::FirResponse(input.data(), firSamples, coefficients.data(), b.data(),
                                       taps, theirs.data(), firSamples);
        });
  }
}

}  // namespace qvdsp_bench
