// SR_Convert_Perform against its plain form on the same signal and table.
#include <string>
#include <vector>

#include "bench_cases.h"
#include "qvdsp1.h"
#include "reference_kernels.h"
#include "test_signals.h"

namespace qvdsp_bench {

// The tables of both sides are prepared once per case, outside the timed lambdas, so the figures
// cover the conversion alone.
void ResampleCases(const Settings& settings) {
  struct Case {
    int32_t r, taps, window;
    double in, out;
  };
  const Case cases[] = {{32, 24, 0, 8000, 48000},
                        {32, 24, 0, 48000, 8000},
                        {32, 24, 0, 44100, 48000},
                        {64, 64, 1, 8000, 11025}};
  const int n = 1 << 15;
  const std::vector<double> input = qvdsp_test::Noise(n, 3);
  for (const Case& c : cases) {
    const qvdsp_reference::SincResampler plain(c.r, c.taps, c.window);
    // Room for the converted length, rounded down, plus one: 32768 samples from 44100 to 48000
    // come to 35665.85, so 35666 are allocated.
    std::vector<double> ours(static_cast<size_t>(n / c.in * c.out) + 1);
    std::vector<double> theirs(ours.size());
    int32_t count = 0;
    const std::string name = "SR_Convert_Perform " + std::to_string(static_cast<int>(c.in)) + "->" +
                             std::to_string(static_cast<int>(c.out)) + " R" + std::to_string(c.r) +
                             " taps " + std::to_string(c.taps);
    // Perform is passed no table parameters, so this call must precede it and be repeated per
    // case: the last case changes from 32/24/0 to 64/64/1.
    SR_Convert_Setup(c.r, c.taps, c.window);
    Compare(
        settings, name,
        [&] { SR_Convert_Perform(c.in, n, input.data(), c.out, &count, ours.data()); },
        [&] { plain.Run(c.in, n, input.data(), c.out, theirs.data()); });
  }
}

}  // namespace qvdsp_bench
