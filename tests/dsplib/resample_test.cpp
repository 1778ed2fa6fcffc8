// Sample-rate conversion, Lagrange interpolation and FSK demodulation of libqvdsp1.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

#include "qvdsp1.h"
#include "test_signals.h"

namespace {

using qvdsp_test::kSentinel;
// A negative count cannot come from a conversion, so it shows that the call left the variable
// alone; 0 would not, since some failures store 0.
constexpr int32_t kUnsetCount = -7;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

constexpr int32_t kBlackman = 0;
constexpr int32_t kNoWindow = 4;

using qvdsp_test::FirstDifference;
using qvdsp_test::Noise;

std::vector<double> Resampled(const std::vector<double>& input, double fin, double fout) {
  // The extra element leaves room for the fraction lost by truncation, and the vector is then cut
  // to the reported count.
  std::vector<double> out(static_cast<size_t>(input.size() / fin * fout) + 1, kSentinel);
  int32_t count = kUnsetCount;
  EXPECT_EQ(SR_Convert_Perform(fin, static_cast<int32_t>(input.size()), input.data(), fout, &count,
                               out.data()),
            -1);
  out.resize(count);
  return out;
}

TEST(SrConvertSetup, AcceptsOnlyTablesThatFit) {
  struct Case {
    int32_t r, taps, window, expected;
  };
  // The table spans 2 * r * (taps / 2) steps. With r = 32, both 256 and 257 taps give 8192 and
  // fit, while 258 gives 8256 and does not. The INT32_MAX row would overflow a 32-bit product, so
  // a wrapped value must not pass as small. Window types run from 0 to 4.
  const Case cases[] = {
      {32, 256, kBlackman, -1}, {32, 257, kBlackman, -1},
      {32, 258, kBlackman, 0},  {1, 2, kNoWindow, -1},
      {32, 24, 5, 0},           {32, 24, -1, 0},
      {0, 24, kBlackman, 0},    {-4, 24, kBlackman, 0},
      {32, 1, kBlackman, 0},    {INT32_MAX, INT32_MAX, kBlackman, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SR_Convert_Setup(c.r, c.taps, c.window), c.expected)
        << c.r << " " << c.taps << " " << c.window;
  }
}

// A rejected shape must leave the table and its shape as they were, so the next conversion
// reads only the table that is there.
TEST(SrConvertSetup, RejectedShapeKeepsThePreviousTable) {
  const std::vector<double> input = Noise(64, 1);
  // The table lives in the library and outlasts the call, so each test that converts sets up its
  // own first instead of relying on test order.
  ASSERT_EQ(SR_Convert_Setup(8, 16, kBlackman), -1);
  const std::vector<double> before = Resampled(input, 8000, 11025);
  // The three shapes fail for different reasons: too large a table, no steps per sample, and a
  // single tap that halves to 0.
  for (const auto& [r, taps] : {std::pair{32, 258}, std::pair{0, 24}, std::pair{32, 1}}) {
    ASSERT_EQ(SR_Convert_Setup(r, taps, kBlackman), 0);
    EXPECT_EQ(FirstDifference(Resampled(input, 8000, 11025), before), -1) << r << " " << taps;
  }
}

TEST(SrConvertSetup, UnknownWindowLeavesThePlainSinc) {
  const std::vector<double> input = Noise(64, 2);
  ASSERT_EQ(SR_Convert_Setup(8, 16, kNoWindow), -1);
  const std::vector<double> plain = Resampled(input, 8000, 11025);
  // The call reports failure for the window, yet conversions afterwards must match the unwindowed
  // table of the same shape.
  ASSERT_EQ(SR_Convert_Setup(8, 16, 9), 0);
  EXPECT_EQ(FirstDifference(Resampled(input, 8000, 11025), plain), -1);
}

TEST(SrConvertPerform, RejectsBadArgumentsWithoutWriting) {
  struct Case {
    double fin;
    int32_t n;
    double fout;
    int32_t count;
  };
  // Most rows are refused before the count is touched. The last two get as far as the count and
  // store 0: 2 / 8000 * 1 truncates to 0, and 100 / 1e-300 * 8000 is finite but far beyond an
  // int32_t.
  const Case cases[] = {
      {8000, 1, 16000, kUnsetCount},
      {0, 100, 8000, kUnsetCount},
      {-1, 100, 8000, kUnsetCount},
      {8000, 100, 0, kUnsetCount},
      {kNaN, 100, 8000, kUnsetCount},
      {8000, 100, kNaN, kUnsetCount},
      {8000, 2, 1, 0},
      {1e-300, 100, 8000, 0},
  };
  ASSERT_EQ(SR_Convert_Setup(32, 24, kBlackman), -1);
  const std::vector<double> input(100, 1.0);
  for (const Case& c : cases) {
    std::vector<double> out(4, kSentinel);
    int32_t count = kUnsetCount;
    EXPECT_EQ(SR_Convert_Perform(c.fin, c.n, input.data(), c.fout, &count, out.data()), 0)
        << c.fin << " " << c.n << " " << c.fout;
    EXPECT_EQ(count, c.count) << c.fin << " " << c.n << " " << c.fout;
    EXPECT_EQ(out, std::vector<double>(4, kSentinel));
  }
}

TEST(SrConvertPerform, ReportsTheTruncatedOutputCount) {
  struct Case {
    int32_t n;
    double fin, fout;
    int32_t count;
  };
  // The count is n / fin * fout with the fraction dropped: 1000 / 48000 * 44100 is 918.75 and
  // gives 918.
  const Case cases[] = {{100, 8000, 16000, 200},
                        {100, 16000, 8000, 50},
                        {441, 44100, 8000, 80},
                        {1000, 48000, 44100, 918},
                        {3, 3, 1, 1}};
  ASSERT_EQ(SR_Convert_Setup(32, 24, kBlackman), -1);
  for (const Case& c : cases) {
    const std::vector<double> input(c.n, 0.5);
    // The one extra slot shows whether more samples are written than the count admits.
    std::vector<double> out(c.count + 1, kSentinel);
    int32_t count = kUnsetCount;
    ASSERT_EQ(SR_Convert_Perform(c.fin, c.n, input.data(), c.fout, &count, out.data()), -1);
    EXPECT_EQ(count, c.count) << c.n << " " << c.fin << " " << c.fout;
    EXPECT_EQ(out[c.count], kSentinel);
  }
}

TEST(SrConvertPerform, EqualRatesWithPlainSincReproduceTheInput) {
  // At equal rates each output falls on an input sample, where the sinc is 1 at the centre and
  // nearly 0 at the other samples. A tapered window is left out so that its centre value cannot
  // affect the result.
  ASSERT_EQ(SR_Convert_Setup(32, 24, kNoWindow), -1);
  const std::vector<double> input = Noise(50, 3);
  const std::vector<double> out = Resampled(input, 1, 1);
  ASSERT_EQ(out.size(), input.size());
  // Not exact: the sinc's zeros sit at multiples of 3.1415926, not of pi.
  for (size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], input[i], 1e-6) << i;
}

TEST(SrConvertPerform, BandLimitedSineSurvivesANonIntegerRatio) {
  ASSERT_EQ(SR_Convert_Setup(32, 24, kBlackman), -1);
  const double fin = 8000;
  const double fout = 11025;
  const double tone = 440;
  std::vector<double> input(400);
  for (size_t i = 0; i < input.size(); ++i) {
    input[i] = std::sin(2 * std::numbers::pi * tone * i / fin);
  }
  const std::vector<double> out = Resampled(input, fin, fout);
  // 400 / 8000 * 11025 is 551.25, so 551 samples come out.
  ASSERT_EQ(out.size(), 551u);
  // The kernel reaches 12 input samples to each side, about 16.5 output samples at this ratio.
  // Skipping 20 at both ends leaves out the points where part of the kernel hangs over the edge.
  for (size_t i = 20; i + 20 < out.size(); ++i) {
    EXPECT_NEAR(out[i], std::sin(2 * std::numbers::pi * tone * i / fout), 1e-4) << i;
  }
}

TEST(LagrangeInterp, PositionsOnARamp) {
  const std::vector<double> ramp = {0, 1, 2, 3, 4, 5, 6};
  struct Case {
    double t;
    double expected;
    double tolerance;
  };
  // Whole positions return the sample itself, hence the tolerance of 0. From the last index up to,
  // but not including, one past it, the last sample is held, so 6.5 gives 6 and 7 gives 0.
  // Negative positions give 0, and so must huge values and NaN, which cannot be converted to an
  // index.
  const Case cases[] = {
      {3.5, 3.5, 1e-9}, {3, 3, 0},        {0, 0, 0},     {6, 6, 0},      {0.25, 0.25, 1e-12},
      {1.5, 1.5, 1e-9}, {5.5, 5.5, 1e-9}, {6.5, 6, 0},   {7, 0, 0},      {7.5, 0, 0},
      {-0.5, 0, 0},     {-1, 0, 0},       {1e300, 0, 0}, {-1e300, 0, 0}, {kNaN, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(CalcLagrangeInterp(ramp.data(), 6, c.t), c.expected, c.tolerance) << c.t;
  }
}

// Each region's polynomial is exact for a quadratic (the linear one for a line), up to the
// decimal constants.
TEST(LagrangeInterp, ExactForPolynomialsOfItsOrder) {
  const auto quadratic = [](double t) { return 0.5 * t * t - 3 * t + 2; };
  std::vector<double> samples(10);
  for (int i = 0; i < 10; ++i) samples[i] = quadratic(i);
  for (double t : {1.25, 1.75, 2.5, 4.3, 7.9, 8.25, 8.75}) {
    EXPECT_NEAR(CalcLagrangeInterp(samples.data(), 9, t), quadratic(t), 1e-8) << t;
  }
  EXPECT_EQ(CalcLagrangeInterp(samples.data(), 9, 9.5), samples[9]);
  const std::vector<double> line = {-1, 2, 5, 8};
  // The first interval is linear and cannot follow the quadratic, so it is tested on a line
  // instead: -1 + 3 * 0.25 = -0.25.
  EXPECT_NEAR(CalcLagrangeInterp(line.data(), 3, 0.25), -0.25, 1e-12);
}

TEST(ConvertSampleRate, RejectsBadArgumentsWithoutWriting) {
  const std::vector<double> samples = {1, 2, 3};
  struct Case {
    double fin, fout;
    int32_t m;
  };
  // The last argument is the number of outputs wanted, and zero or less is refused like a bad
  // rate.
  for (const Case c : {Case{8000, 0, 3}, Case{0, 8000, 3}, Case{-1, 8000, 3}, Case{kNaN, 1, 3},
                       Case{8000, 8000, 0}, Case{8000, 8000, -2}}) {
    std::vector<double> out(3, kSentinel);
    EXPECT_EQ(ConvertSampleRate(samples.data(), 2, c.fin, c.fout, out.data(), c.m), 0)
        << c.fin << " " << c.fout << " " << c.m;
    EXPECT_EQ(out, std::vector<double>(3, kSentinel));
  }
}

TEST(ConvertSampleRate, InterpolatesAtScaledPositions) {
  const std::vector<double> ramp = {0, 1, 2, 3, 4, 5, 6};
  std::vector<double> out(6, kSentinel);
  // Output i reads position i * fin / fout. Halving the rate gives 0, 2, 4, 6 and 8, and 8 lies
  // past the ramp, so the fifth value is 0. The sixth slot is beyond the requested five.
  ASSERT_EQ(ConvertSampleRate(ramp.data(), 6, 2, 1, out.data(), 5), -1);
  EXPECT_EQ(out, (std::vector<double>{0, 2, 4, 6, 0, kSentinel}));

  std::vector<double> up(14);
  ASSERT_EQ(ConvertSampleRate(ramp.data(), 6, 1, 2, up.data(), 14), -1);
  for (int i = 0; i < 13; ++i) EXPECT_NEAR(up[i], i * 0.5, 1e-9) << i;
  // Output 13 reads position 6.5, past the last sample but not yet a full step beyond it.
  EXPECT_EQ(up[13], 6);  // between last and last + 1: the last sample
}

TEST(FskDemod, SignTellsTheTone) {
  const double fs = 8000;
  const double fa = 1200;
  const double fb = 2200;
  // For a sampled sine of frequency f, x[n+1] - 2 x[n] + x[n-1] equals -(2 - 2 cos(2 pi f / fs)) *
  // x[n]. The two parameters are this factor for each tone.
  const double a = 2 - 2 * std::cos(2 * std::numbers::pi * fa / fs);
  const double b = 2 - 2 * std::cos(2 * std::numbers::pi * fb / fs);
  for (const auto& [tone, sign] : {std::pair{fa, -1.0}, std::pair{fb, 1.0}}) {
    std::vector<double> input(200);
    for (size_t i = 0; i < input.size(); ++i) {
      // The phase offset keeps the first sample away from zero, so the run does not begin on a
      // zero crossing.
      input[i] = std::sin(2 * std::numbers::pi * tone * i / fs + 0.3);
    }
    std::vector<double> out(200);
    FSKDemod(input.data(), out.data(), a, b, 199);
    EXPECT_EQ(out[0], 0.0);
    double sum = 0;
    for (size_t i = 2; i < out.size(); ++i) {
      // The small allowance is for rounding where the output should be exactly zero.
      EXPECT_GE(sign * out[i], -1e-12) << "tone " << tone << " sample " << i;
      sum += out[i];
    }
    // The sign test alone would accept an output of all zeros, so the sum has to show a clear
    // response.
    EXPECT_GT(sign * sum, 10) << tone;
  }
}

TEST(FskDemod, SilenceGivesZeros) {
  const std::vector<double> zeros(8, 0.0);
  std::vector<double> out(9, kSentinel);
  // The last argument is the last index, so 7 covers eight samples and the ninth must keep its
  // sentinel.
  FSKDemod(zeros.data(), out.data(), 0.5, 1.5, 7);
  EXPECT_EQ(out, (std::vector<double>{0, 0, 0, 0, 0, 0, 0, 0, kSentinel}));
}

}  // namespace
