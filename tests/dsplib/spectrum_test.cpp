// Spectra of libqvdsp1 against a direct DFT computed in long double.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <vector>

#include "qvdsp1.h"
#include "test_signals.h"

namespace {

using Spectrum = std::vector<std::complex<long double>>;

using qvdsp_test::kSentinel;
// The kinds differ in how much they write for a block of n samples: magnitudes fill n / 2 values,
// the complex form fills n, with the real parts first.
constexpr int32_t kMagnitude = 1;
constexpr int32_t kNoOutput = 2;
constexpr int32_t kComplex = 3;
constexpr int32_t kRectangular = 5;

using qvdsp_test::Noise;

// Cosine-sum windows as documented for types 1 ... 6: w = sum of a[k] cos(2 pi k x).
long double ReferenceWindow(int type, int i, int length) {
  // Window types count from 1, so row 0 is an empty placeholder and the type can be used directly
  // as the index.
  static const long double kTerms[7][4] = {
      {},
      {0.42L, -0.5L, 0.08L, 0},
      {0.5L, -0.5L, 0, 0},
      {0.54L, -0.46L, 0, 0},
      {0.3635819L, -0.4891775L, 0.1365995L, 0.0106411L},
      {1, 0, 0, 0},
      {0.2810639L, -0.5208972L, 0.1980399L, 0},
  };
  if (i >= length) return 0;
  // Position 1 belongs to the last sample of the window, not to the one after it, so both ends
  // carry the same weight.
  const long double x = static_cast<long double>(i) / (length - 1);
  long double w = 0;
  for (int k = 0; k < 4; ++k) {
    w += kTerms[type][k] * std::cos(2 * std::numbers::pi_v<long double> * k * x);
  }
  return w;
}

// X[k] / N of the windowed block.
Spectrum Dft(const double* x, int n, int type, int length) {
  Spectrum out(n);
  for (int k = 0; k < n; ++k) {
    std::complex<long double> sum = 0;
    for (int i = 0; i < n; ++i) {
      // The product is formed in 64 bits and reduced modulo n first. The angle repeats every n
      // steps, and keeping it within one turn preserves the precision of the sine and cosine.
      const long double angle = -2 * std::numbers::pi_v<long double> * ((1LL * k * i) % n) / n;
      sum += ReferenceWindow(type, i, length) * x[i] *
             std::complex<long double>(std::cos(angle), std::sin(angle));
    }
    // The library divides its spectra by the block length, so the reference must too.
    out[k] = sum / static_cast<long double>(n);
  }
  return out;
}

// Compares one block's output with its reference; bin 0 of a paired block keeps its sign.
void ExpectBlock(const double* out, const Spectrum& ref, int n, int32_t kind, bool signedBin0,
                 double tolerance) {
  for (int k = 0; k < n / 2; ++k) {
    if (kind == kMagnitude) {
      // Two blocks share one transform, and their bin 0 is copied out without taking a magnitude.
      // A block with a negative mean therefore gives a negative value when paired and a positive
      // one when processed alone.
      const long double expected = (k == 0 && signedBin0) ? ref[0].real() : std::abs(ref[k]);
      EXPECT_NEAR(out[k], expected, tolerance) << "bin " << k;
    } else {
      EXPECT_NEAR(out[k], ref[k].real(), tolerance) << "re bin " << k;
      EXPECT_NEAR(out[n / 2 + k], ref[k].imag(), tolerance) << "im bin " << k;
    }
  }
}

TEST(FftMag, RejectsOrdersOutsideTwoToSixteen) {
  for (int32_t m : {-3, 0, 1, 17}) {
    // The buffer has four values whatever the order, so a refused call must return before touching
    // it; order 17 would otherwise run far past the end.
    std::vector<double> data = {1, 2, 3, 4};
    EXPECT_EQ(FFT_Mag(m, data.data()), 0) << m;
    EXPECT_EQ(data, (std::vector<double>{1, 2, 3, 4})) << m;
  }
}

TEST(FftMag, SmallKnownSpectra) {
  std::vector<double> ones = {1, 1, 1, 1};
  // Success is 1 for this export, while FFT_Real reports -1; both use 0 for refusal.
  EXPECT_EQ(FFT_Mag(2, ones.data()), 1);
  EXPECT_EQ(ones, (std::vector<double>{1, 0, 0, 0}));

  // Order 16 is the largest accepted. An impulse has a flat spectrum, so all 65536 bins must equal
  // 1 / 65536, which checks the full-size tables without a slow direct transform.
  for (int32_t m : {3, 16}) {
    const int n = 1 << m;
    std::vector<double> impulse(n, 0.0);
    impulse[0] = 1;
    ASSERT_EQ(FFT_Mag(m, impulse.data()), 1);
    for (int i = 0; i < n; ++i) ASSERT_DOUBLE_EQ(impulse[i], 1.0 / n) << "m " << m << " bin " << i;
  }
}

TEST(FftMag, WholeSpectrumMatchesDft) {
  for (int32_t m = 2; m <= 9; ++m) {
    const int n = 1 << m;
    std::vector<double> data = Noise(n, m);
    // The reference must be computed first, because FFT_Mag overwrites its input with the result.
    const Spectrum ref = Dft(data.data(), n, kRectangular, n);
    ASSERT_EQ(FFT_Mag(m, data.data()), 1);
    for (int k = 0; k < n; ++k) EXPECT_NEAR(data[k], std::abs(ref[k]), 1e-9) << m << " " << k;
  }
}

TEST(FftReal, RejectsBadOrderOrWindowWithoutWriting) {
  const std::vector<double> input(64, 1.0);
  struct Case {
    int32_t m;
    int32_t windowType;
  };
  // Orders 3 and 17 lie just outside the accepted range, and note that FFT_Mag does take order 3.
  // Window types 0, 7 and -1 lie outside 1 to 6.
  for (const Case c : {Case{3, 2}, Case{17, 2}, Case{4, 0}, Case{4, 7}, Case{5, -1}}) {
    std::vector<double> out(64, kSentinel);
    EXPECT_EQ(
        FFT_Real(c.m, 2, input.data(), 0, 16, c.windowType, 16, out.data(), 0, 16, kMagnitude), 0)
        << c.m << " " << c.windowType;
    EXPECT_EQ(out, std::vector<double>(64, kSentinel));
  }
}

TEST(FftReal, ConstantBlockWithRectangularWindow) {
  const std::vector<double> input(16, 1.0);
  std::vector<double> out(14, kSentinel);
  // Output starts at index 3, so the sentinels on both sides show that exactly eight magnitudes
  // are written. Sixteen ones sum to 16, and the scale of 1 / 16 makes bin 0 equal to 1.
  ASSERT_EQ(FFT_Real(4, 1, input.data(), 0, 16, kRectangular, 16, out.data(), 3, 8, kMagnitude),
            -1);
  const std::vector<double> expected = {kSentinel, kSentinel, kSentinel, 1,        0, 0, 0, 0, 0, 0,
                                        0,         kSentinel, kSentinel, kSentinel};
  for (size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], expected[i], 1e-15) << i;
}

// Every window, one to three blocks (pairs and a single), both output kinds, overlapping input
// blocks and gaps between output blocks.
TEST(FftReal, BlocksMatchDftInEveryLayout) {
  for (int32_t m : {4, 7}) {
    const int n = 1 << m;
    const int inStart = 5;
    // For n = 16 the stride is 11, so neighbouring blocks share five samples and a mix-up of
    // stride and block length changes the result.
    const int inStride = n / 2 + 3;
    const int outStart = 2;
    const int outStride = n + 4;
    const std::vector<double> input = Noise(inStart + 3 * inStride + n, 100 + m);
    for (int32_t type = 1; type <= 6; ++type) {
      for (int32_t blocks = 1; blocks <= 3; ++blocks) {
        for (int32_t kind : {kMagnitude, kComplex}) {
          SCOPED_TRACE(testing::Message() << "m " << m << " window " << type << " blocks " << blocks
                                          << " kind " << kind);
          std::vector<double> out(outStart + 3 * outStride, kSentinel);
          ASSERT_EQ(FFT_Real(m, blocks, input.data(), inStart, inStride, type, n, out.data(),
                             outStart, outStride, kind),
                    -1);
          const int written = kind == kMagnitude ? n / 2 : n;
          for (int b = 0; b < blocks; ++b) {
            const double* block = input.data() + inStart + b * inStride;
            const double* result = out.data() + outStart + b * outStride;
            // Blocks are paired from the front. Of three, 0 and 1 share a transform and 2 runs
            // alone, so block 2 has a plain magnitude in bin 0.
            const bool paired = b < blocks - blocks % 2;
            ExpectBlock(result, Dft(block, n, type, n), n, kind, paired, 1e-7);
          }
          for (size_t i = 0; i < out.size(); ++i) {
            // The offset has to be signed: for slots before outStart it is negative, where an
            // unsigned difference would wrap to a huge number.
            const long rel = static_cast<long>(i) - outStart;
            const bool inBlock = rel >= 0 && rel / outStride < blocks && rel % outStride < written;
            if (!inBlock) {
              ASSERT_EQ(out[i], kSentinel) << "index " << i;
            }
          }
        }
      }
    }
  }
}

TEST(FftReal, WindowShorterOrLongerThanBlock) {
  const int32_t m = 6;
  const int n = 1 << m;
  const std::vector<double> input = Noise(2 * n, 9);
  // With n = 64 the lengths are 32, 65 and 128. The short window silences the second half of the
  // block, and the long ones are cut before they return to their end value.
  for (int32_t length : {n / 2, n + 1, 2 * n}) {
    for (int32_t blocks : {1, 2}) {
      std::vector<double> out(2 * n);
      ASSERT_EQ(FFT_Real(m, blocks, input.data(), 0, n, 2, length, out.data(), 0, n, kComplex), -1);
      for (int b = 0; b < blocks; ++b) {
        SCOPED_TRACE(testing::Message() << "length " << length << " block " << b);
        ExpectBlock(out.data() + b * n, Dft(input.data() + b * n, n, 2, length), n, kComplex,
                    blocks == 2, 1e-7);
      }
    }
  }
}

// An impulse at sample i has the flat spectrum w(i) / N, so the window applied to each sample
// can be read back directly: the weight must be that of the sample's own position.
TEST(FftReal, WindowWeightsItsOwnSample) {
  struct Case {
    int32_t type;
    int32_t length;
    int position;
    double weight;
  };
  // Length 16 puts sample 8 at 8 / 15, just past the peak, with weight 0.989, while length 17 puts
  // it at 8 / 16, the peak itself, with weight 1. The last row places the impulse beyond an
  // 8-sample window, where the weight is 0.
  const Case cases[] = {
      {2, 16, 1, 0.0432272711}, {2, 16, 8, 0.9890738004}, {2, 17, 8, 1.0},
      {3, 16, 0, 0.08},         {1, 16, 0, 0.0},          {6, 16, 0, -0.0417934},
      {4, 16, 0, 0.021645},     {5, 16, 3, 1.0},          {2, 8, 12, 0.0},
  };
  for (const Case& c : cases) {
    std::vector<double> input(16, 0.0);
    input[c.position] = 1.0;
    std::vector<double> out(16);
    ASSERT_EQ(FFT_Real(4, 1, input.data(), 0, 16, c.type, c.length, out.data(), 0, 16, kComplex),
              -1);
    // Bin 0 of the complex output is the sum of the windowed samples over 16, so multiplying by 16
    // gives the weight with its sign, which the negative end value of type 6 needs.
    EXPECT_NEAR(out[0] * 16, c.weight, 1e-7)
        << "type " << c.type << " length " << c.length << " sample " << c.position;
  }
}

TEST(FftReal, NoOutputKindTransformsAndWritesNothing) {
  const std::vector<double> input = Noise(48, 3);
  std::vector<double> out(48, kSentinel);
  // The call still succeeds; only the output step is left out.
  EXPECT_EQ(FFT_Real(4, 3, input.data(), 0, 16, 2, 16, out.data(), 0, 16, kNoOutput), -1);
  EXPECT_EQ(out, std::vector<double>(48, kSentinel));
}

// Cached tables must always describe what is held: a size change whose window was rejected, a
// window-length-only change, and calls of the other export in between.
TEST(FftReal, CachedTablesFollowEveryChange) {
  const std::vector<double> input = Noise(64, 11);
  std::vector<double> out(64);
  // The calls below build on each other, as each leaves tables behind for the next, so their order
  // is part of the test. An ASSERT that fails in here leaves the lambda, not the whole test.
  const auto check = [&](int32_t m, int32_t type, int32_t length) {
    const int n = 1 << m;
    ASSERT_EQ(FFT_Real(m, 1, input.data(), 0, n, type, length, out.data(), 0, n, kComplex), -1);
    ExpectBlock(out.data(), Dft(input.data(), n, type, length), n, kComplex, false, 1e-7);
  };
  check(6, kRectangular, 64);
  check(4, kRectangular, 16);
  // The order changes from 4 to 5 but window type 0 is refused. The next call asks for the type
  // and length used before at order 4, so treating that window as still current would leave it
  // wrong for 32 samples.
  EXPECT_EQ(FFT_Real(5, 1, input.data(), 0, 32, 0, 16, out.data(), 0, 32, kComplex), 0);
  check(5, kRectangular, 16);
  check(5, kRectangular, 20);
  std::vector<double> other = Noise(8, 1);
  // The other export runs with a smaller order in between, so the next call must not find tables
  // of size 8 where it needs 32.
  ASSERT_EQ(FFT_Mag(3, other.data()), 1);
  check(5, 2, 20);
  // The type and order stay the same and the length alone grows, which moves the weight of nearly
  // every sample.
  check(5, 2, 32);
}

}  // namespace
