// FIR and IIR responses, AC RMS and level meters of libqvdsp1.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

#include "qvdsp1.h"
#include "test_signals.h"

namespace {

using qvdsp_test::kSentinel;

using qvdsp_test::Noise;

// Each row lists six output slots for five inputs, so the last slot shows whether the call wrote
// past the samples it was given. With taps 0.5 and 0.5, input 3 gives 0.5 * 3 + 0.5 * 2 = 2.5, and
// the first output is 0.5 because the delay line starts at zero.
TEST(FirResponse, ImpulseResponsesAndCapacity) {
  struct Case {
    std::vector<double> coefficients;
    int32_t capacity;
    std::vector<double> expected;
  };
  const std::vector<double> input = {1, 2, 3, 4, 5};
  const Case cases[] = {
      {{1, 0, 0}, 5, {1, 2, 3, 4, 5, kSentinel}},
      {{0, 0, 1}, 5, {0, 0, 1, 2, 3, kSentinel}},
      {{0.5, 0.5}, 5, {0.5, 1.5, 2.5, 3.5, 4.5, kSentinel}},
      {{1, 0, 0}, 3, {1, 2, 3, kSentinel, kSentinel, kSentinel}},
      {{1, 0, 0}, 0, {kSentinel, kSentinel, kSentinel, kSentinel, kSentinel, kSentinel}},
  };
  for (const Case& c : cases) {
    const auto taps = static_cast<int32_t>(c.coefficients.size());
    // The filter keeps its history in this caller-owned buffer, so each case needs a fresh, zeroed
    // one; leftovers would leak into the first outputs.
    std::vector<double> delay(taps, 0.0);
    std::vector<double> out(6, kSentinel);
    FIRResponse(input.data(), 5, c.coefficients.data(), delay.data(), taps, out.data(), c.capacity);
    EXPECT_EQ(out, c.expected) << "taps " << taps << " capacity " << c.capacity;
  }
}

TEST(FirResponse, StopsAtCapacityWithTheSampleStored) {
  const std::vector<double> input = {1, 2, 3, 4, 5};
  const std::vector<double> coefficients = {1, 0, 0, 0};
  std::vector<double> delay(4, 0.0);
  std::vector<double> out(5, kSentinel);
  // Five inputs meet room for two outputs. The third sample goes into the delay line before the
  // capacity test ends the call, so the line holds 1, 2, 3 and its fourth slot stays 0.
  FIRResponse(input.data(), 5, coefficients.data(), delay.data(), 4, out.data(), 2);
  EXPECT_EQ(delay, (std::vector<double>{1, 2, 3, 0}));
}

// A call starts writing at slot 0 of the delay line, whatever the previous call did. The first
// part is 14 samples, two full rounds of a 7-slot ring, so the oldest sample sits in slot 0 when
// the second call begins. A split at another length would misplace the history.
TEST(FirResponse, MatchesConvolutionAcrossCallsOfWholeDelayLines) {
  const int taps = 7;
  const std::vector<double> coefficients = Noise(taps, 1);
  const std::vector<double> input = Noise(5 * taps, 2);
  std::vector<double> delay(taps, 0.0);
  std::vector<double> out(input.size());
  FIRResponse(input.data(), 2 * taps, coefficients.data(), delay.data(), taps, out.data(),
              2 * taps);
  FIRResponse(input.data() + 2 * taps, 3 * taps, coefficients.data(), delay.data(), taps,
              out.data() + 2 * taps, 3 * taps);
  for (size_t n = 0; n < input.size(); ++n) {
    double expected = 0;
    // The bound k <= n treats samples before the first as zero, which matches the zeroed delay
    // line.
    for (size_t k = 0; k < coefficients.size() && k <= n; ++k) {
      expected += coefficients[k] * input[n - k];
    }
    EXPECT_NEAR(out[n], expected, 1e-12) << n;
  }
}

TEST(FirResponse, WithoutTapsTouchesNothing) {
  const double input[] = {1, 2};
  double delay = kSentinel;
  double out[2] = {kSentinel, kSentinel};
  // With zero taps the coefficient pointer is null, so the call has to return before it reads a
  // coefficient or stores a sample.
  FIRResponse(input, 2, nullptr, &delay, 0, out, 2);
  EXPECT_EQ(delay, kSentinel);
  EXPECT_EQ(out[0], kSentinel);
}

// Sections are numbered from 1: record 0 holds values that would poison any result.
std::vector<QvIirSection> Cascade(std::vector<QvIirSection> sections) {
  // NaN spreads through arithmetic, so a loop that starts at record 0 shows up in every output.
  // Tests also check that the record is still NaN afterwards, which proves its states were not
  // cleared.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  sections.insert(sections.begin(), QvIirSection{nan, nan, nan, nan, nan, nan, nan, nan});
  return sections;
}

// A stable cascade: two resonators and a first-order section.
std::vector<QvIirSection> ExampleCascade() {
  // The fields run a1, a2, b0, b1, b2, then the states w0, w1, w2. The pole radius of the
  // resonators is the root of a2, about 0.894 and 0.5, and the last section has a pole at 0.9. All
  // lie inside the unit circle, so rounding errors die out and a fixed tolerance holds.
  return Cascade({
      {-1.2, 0.8, 0.3, 0.2, 0.1, 0, 0, 0},
      {0.5, 0.25, 1.0, -2.0, 1.0, 0, 0, 0},
      {-0.9, 0.0, 0.1, 0.1, 0.0, 0, 0, 0},
  });
}

// Direct form I of each section's difference equation, in long double.
std::vector<double> ReferenceCascade(const std::vector<QvIirSection>& sections,
                                     std::vector<double> x) {
  for (size_t s = 1; s < sections.size(); ++s) {
    const QvIirSection& q = sections[s];
    std::vector<double> y(x.size());
    long double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (size_t i = 0; i < x.size(); ++i) {
      // This form keeps past inputs and outputs instead of the shared w states of the kernels, so
      // an error in the state handling cannot cancel out in the comparison. The feedback terms are
      // subtracted, which fixes the sign convention of a1 and a2.
      const long double v = q.b0 * x[i] + q.b1 * x1 + q.b2 * x2 - q.a1 * y1 - q.a2 * y2;
      x2 = x1;
      x1 = x[i];
      y2 = y1;
      y1 = v;
      y[i] = static_cast<double>(v);
    }
    // The output of one section is the input of the next, as in the cascade itself.
    x = y;
  }
  return x;
}

TEST(IirResponse, TrivialCascadesCopyTheInput) {
  const std::vector<double> input = {3, -1, 4, 1, -5};
  // The section with b0 = 1 has no other non-zero coefficient, so its starting states of 7 cannot
  // reach the output.
  for (auto sections : {Cascade({}), Cascade({{0, 0, 1, 0, 0, 7, 7, 7}})}) {
    const auto count = static_cast<int32_t>(sections.size() - 1);
    std::vector<double> out(6, kSentinel);
    // The length argument is the last index, not a count: 4 means five samples, and the sixth slot
    // must keep its sentinel.
    Filt_IIRResponse(input.data(), out.data(), 4, sections.data(), count);
    EXPECT_EQ(out, (std::vector<double>{3, -1, 4, 1, -5, kSentinel})) << count << " sections";
    EXPECT_TRUE(std::isnan(sections[0].a1) && std::isnan(sections[0].w2));
  }
}

TEST(IirResponse, MatchesDifferenceEquations) {
  const std::vector<double> input = Noise(400, 5);
  auto sections = ExampleCascade();
  for (QvIirSection& s : sections) s.w0 = s.w1 = s.w2 = 3.0;  // cleared by the call
  // The loop above also overwrote the states of record 0, so its NaN values are put back before
  // the call.
  sections[0] = Cascade({})[0];
  std::vector<double> out(input.size());
  Filt_IIRResponse(input.data(), out.data(), 399, sections.data(), 3);
  const std::vector<double> expected = ReferenceCascade(ExampleCascade(), input);
  for (size_t i = 0; i < input.size(); ++i) EXPECT_NEAR(out[i], expected[i], 1e-9) << i;
  EXPECT_TRUE(std::isnan(sections[0].w0));
}

TEST(IirResponse, RegionAndContinuationAgreeWithOneCall) {
  const std::vector<double> input = Noise(300, 6);
  auto whole = ExampleCascade();
  std::vector<double> expected(300);
  Filt_IIRResponse(input.data(), expected.data(), 299, whole.data(), 3);

  auto halves = ExampleCascade();
  std::vector<double> out(300, kSentinel);
  // The first half clears the states and leaves them as they stand after sample 149. The second
  // call picks them up without clearing, so the joined output has to equal the single call bit for
  // bit.
  Filt_IIRResponse(input.data(), out.data(), 149, halves.data(), 3);
  Filt_IIRRespNoInit(input.data() + 150, out.data() + 150, 149, halves.data(), 3);
  EXPECT_EQ(out, expected);

  auto region = ExampleCascade();
  std::vector<double> regionOut(300, kSentinel);
  // The region starts at input 100 and 199 is the last index counted from there, so inputs 100 to
  // 299 are read. Output goes to the front of the buffer, not to index 100, and slot 200 must stay
  // untouched.
  Filt_IIRResponse_Region(input.data(), regionOut.data(), 100, 199, region.data(), 3);
  std::vector<double> shifted(200);
  auto fresh = ExampleCascade();
  Filt_IIRResponse(input.data() + 100, shifted.data(), 199, fresh.data(), 3);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(regionOut[i], shifted[i]) << i;
  EXPECT_EQ(regionOut[200], kSentinel);
}

// States below 1e-10 in magnitude are flushed before a value enters the section.
TEST(IirResponse, TinyStatesAreFlushed) {
  struct Case {
    double state;
    double expected;
  };
  for (const Case c :
       {Case{1e-12, 0.0}, Case{-9e-11, 0.0}, Case{1e-9, 2e-9}, Case{-2e-10, -4e-10}}) {
    // With no feedback, b0 = 0 and b1 = b2 = 1, the output is the sum of the two states after the
    // shift, twice the starting value. A state of 1e-9 gives 2e-9, while 1e-12 is flushed and
    // gives 0.
    auto sections = Cascade({{0, 0, 0, 1, 1, c.state, c.state, c.state}});
    const double input = 0;
    double out = kSentinel;
    // The variant without initialisation is needed here, because the other call would clear the
    // states under test.
    Filt_IIRRespNoInit(&input, &out, 0, sections.data(), 1);
    EXPECT_EQ(out, c.expected) << c.state;
    EXPECT_EQ(sections[1].w1, c.expected / 2) << c.state;
  }
}

TEST(CalcRms, RejectsBadIntervalsWithoutWriting) {
  const std::vector<double> x = {1, 2, 3, 4, 5};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double start, end;
  };
  // The last index is 4, so the interval must lie within 0 to 4. The pair 1.0 and 1.5 is in range,
  // but its length truncates to 0 and would leave a zero divisor. The NaN rows catch range checks
  // written so that a failed comparison lets the value through.
  for (const Case c : {Case{-0.1, 2}, Case{0, 4.01}, Case{3, 2}, Case{1.0, 1.5}, Case{2, 2},
                       Case{nan, 3}, Case{0, nan}}) {
    double rms = kSentinel;
    double mean = kSentinel;
    EXPECT_EQ(proc_CalcRMS(x.data(), 4, c.start, c.end, &rms, &mean), 0)
        << c.start << " .. " << c.end;
    EXPECT_EQ(rms, kSentinel);
    EXPECT_EQ(mean, kSentinel);
  }
}

// The partial samples at both ends enter once with their weight; the divisor is the truncated
// length of the interval.
TEST(CalcRms, WeightsAndDivisor) {
  struct Case {
    std::vector<double> x;
    double start, end;
    double rms, mean;
  };
  // The rms has the squared mean taken out, and a negative difference becomes 0: for the twos, 20
  // / 4 - 2.5 * 2.5 is below zero. From 0.5 to 4.5 the half-weighted last sample adds 5 to the sum
  // and 12.5 to the squares, so the mean is 25 / 4 = 6.25 and the rms is sqrt(212.5 / 4 - 6.25 *
  // 6.25) = 3.75.
  const Case cases[] = {
      {{2, 2, 2, 2, 2}, 0.0, 4.0, 0.0, 2.5},
      {{0, 1, 2, 3, 4, 5, 6}, 2.0, 5.0, 0.0, 14.0 / 3},
      {{0, 10, 0, 10, 0, 10}, 0.5, 4.5, 3.75, 6.25},
      {{0, 10, 0, 10, 0, 10}, 1.0, 5.0, std::sqrt(300.0 / 4 - 30.0 * 30 / 16), 30.0 / 4},
  };
  for (const Case& c : cases) {
    double rms = kSentinel;
    double mean = kSentinel;
    ASSERT_EQ(
        proc_CalcRMS(c.x.data(), static_cast<int32_t>(c.x.size() - 1), c.start, c.end, &rms, &mean),
        -1);
    EXPECT_DOUBLE_EQ(rms, c.rms) << c.start << " .. " << c.end;
    EXPECT_DOUBLE_EQ(mean, c.mean) << c.start << " .. " << c.end;
  }
}

TEST(LevelMeters, WithoutSmoothingFollowTheInput) {
  const double small = std::ldexp(1.0, -14);  // squares exactly, and above the flush threshold
  // The square of 1e-6 is 1e-12, which falls under the flush threshold, so both meters must report
  // exactly 0 there.
  const std::vector<double> input = {3, -2, 1e-6, 0.5, -small};
  // A smoothing factor of 0 drops the previous state at once, so the 42 must not show in the first
  // output.
  double state = 42;
  std::vector<double> single(5);
  SingleLevelMeter(input.data(), single.data(), 0.0, &state, 4);
  EXPECT_EQ(single, (std::vector<double>{9, 4, 0, 0.25, small * small}));
  EXPECT_EQ(state, small * small);

  std::vector<double> rms(5);
  DoubleLevelMeter(input.data(), rms.data(), 0.0, 4);
  EXPECT_EQ(rms, (std::vector<double>{3, 2, 0, 0.5, small}));
}

TEST(LevelMeters, SingleMeterCarriesItsStateAcrossCalls) {
  const std::vector<double> input = {2, 0, 1, 3};
  double state = 0;
  std::vector<double> out(4);
  // Each step is 0.5 * state + 0.5 * x * x. The inputs 2, 0, 1, 3 give 2, 1, 1, 5, and the third
  // value is right only if the state 1 survives between the two calls.
  SingleLevelMeter(input.data(), out.data(), 0.5, &state, 1);
  SingleLevelMeter(input.data() + 2, out.data() + 2, 0.5, &state, 1);
  EXPECT_EQ(out, (std::vector<double>{2, 1, 1, 5}));
  EXPECT_EQ(state, 5);
}

TEST(LevelMeters, DoubleMeterSettlesOnTheRmsOfASine) {
  const int n = 20000;
  std::vector<double> input(n);
  for (int i = 0; i < n; ++i) input[i] = 2.0 * std::sin(2 * std::numbers::pi * i / 40);
  std::vector<double> out(n);
  // A sine of amplitude 2 has a mean square of 2, hence the expected root of 2. A factor of 0.999
  // remembers about 1000 samples, so 20000 leave nothing of the start-up.
  DoubleLevelMeter(input.data(), out.data(), 0.999, n - 1);
  EXPECT_NEAR(out[n - 1], std::sqrt(2.0), 0.01);
  EXPECT_LT(out[10], 0.5);  // both smoothers start from 0 at every call
}

}  // namespace
