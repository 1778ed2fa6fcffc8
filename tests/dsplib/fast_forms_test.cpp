// The library's kernels give the same bits as their plain forms (reference_kernels.h) over
// sizes, windows, section counts, odd lengths, delay-line histories and continuations. Run
// once on the processor's widest vector unit and once with it masked off.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "qvdsp1.h"
#include "reference_kernels.h"
#include "test_signals.h"

namespace {

using qvdsp_test::FirstDifference;
using qvdsp_test::kSentinel;
using qvdsp_test::Noise;

// Sections as raw doubles, so that every field (record 0 included) is compared bit for bit.
long FirstDifference(const std::vector<QvIirSection>& a, const std::vector<QvIirSection>& b) {
  // Since -1 stands for "no difference", a size mismatch is reported as a difference at index 0.
  if (a.size() != b.size()) return 0;
  // The cast below is only meaningful while a section is exactly eight doubles without padding; an
  // added field must be counted here and in the length passed on.
  static_assert(sizeof(QvIirSection) == 8 * sizeof(double));
  return FirstDifference(reinterpret_cast<const double*>(a.data()),
                         reinterpret_cast<const double*>(b.data()), 8 * a.size());
}

// Values for the last argument of FFT_Real. Magnitude spectra take n / 2 values per block and
// complex ones n, which sets the natural output stride in the tests below.
constexpr int32_t kMagnitude = 1;
constexpr int32_t kNoOutput = 2;
constexpr int32_t kComplex = 3;

TEST(FastForms, FftRealOverSizesWindowsAndLayouts) {
  struct Layout {
    int32_t blocks;
    int inStart;   // in units of n / 4
    int inStride;  // in units of n / 4, plus inSkew samples
    int inSkew;
    int outStart;
    int outExtra;  // added to the natural output stride
  };
  // Scaling by n / 4 lets one table serve all sizes. For n = 16 the third row starts at sample 4,
  // steps by 16 + 3 = 19 and writes from index 5. The fourth row's blocks overlap in the input,
  // and the last row steps backwards from 2n to n. New rows must stay inside the 16n input
  // samples.
  const Layout layouts[] = {
      {1, 0, 4, 0, 0, 0}, {2, 0, 4, 0, 0, 0},  {3, 1, 4, 3, 5, 7},
      {4, 0, 2, 1, 0, 0}, {5, 2, 5, -1, 3, 1}, {2, 8, -4, 0, 0, 2},
  };
  // Base-2 logarithms of the block length, so 16 means 65536 samples.
  const int32_t sizes[] = {4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 16};
  for (int32_t m : sizes) {
    const int n = 1 << m;
    const std::vector<double> input = Noise(16 * n, 300 + m);
    // The window lengths: the block, a shorter odd one, a longer one, and for small blocks one
    // sample (cosine windows then give not-a-number everywhere).
    std::vector<int32_t> lengths = {n, n / 2 + 3, 2 * n + 1};
    if (m < 6) lengths.push_back(1);
    // The largest layout has five blocks spaced n + 1 apart from index 3 and ends at 5n + 7, so 6n
    // + 64 values hold it and leave a tail of sentinels.
    std::vector<double> ours(6 * n + 64);
    std::vector<double> expected(ours.size());
    for (int32_t type = 1; type <= 6; ++type) {
      for (int32_t length : lengths) {
        // Large sizes only add rounding paths, not layouts: fewer cases there.
        if (m > 11 && type % 3 != 2) continue;
        // The plain form depends only on size, window type and window length, so it is built once
        // here and shared by all layouts and kinds.
        const qvdsp_reference::FftReal reference(m, type, length);
        for (const Layout& l : layouts) {
          for (int32_t kind : {kMagnitude, kComplex, kNoOutput, 0}) {
            if (m > 11 && (l.blocks > 3 || kind == kNoOutput)) continue;
            SCOPED_TRACE(testing::Message()
                         << "m " << m << " window " << type << " length " << length << " blocks "
                         << l.blocks << " kind " << kind << " in stride " << l.inStride);
            const int inStart = l.inStart * n / 4;
            const int inStride = l.inStride * n / 4 + l.inSkew;
            const int outStride = (kind == kMagnitude ? n / 2 : n) + l.outExtra;
            // Both buffers start with the same sentinel and are compared whole, so a write into a
            // gap between spectra or past the last one shows up as a difference.
            std::fill(ours.begin(), ours.end(), kSentinel);
            std::fill(expected.begin(), expected.end(), kSentinel);
            // FFT_Real reports success as -1, the same number FirstDifference uses for "equal",
            // though the two have nothing to do with each other.
            ASSERT_EQ(FFT_Real(m, l.blocks, input.data(), inStart, inStride, type, length,
                               ours.data(), l.outStart, outStride, kind),
                      -1);
            reference.Run(l.blocks, input.data(), inStart, inStride, expected.data(), l.outStart,
                          outStride, kind);
            ASSERT_EQ(FirstDifference(ours, expected), -1);
          }
        }
      }
    }
  }
}

// Each pair is read whole before its spectra are written, so a transform may overwrite its own
// input block by block.
TEST(FastForms, FftRealInPlace) {
  for (int32_t m : {4, 8, 11}) {
    for (int32_t blocks : {1, 2, 3}) {
      const int n = 1 << m;
      std::vector<double> data = Noise(3 * n, 40 + m);
      std::vector<double> expected(3 * n, kSentinel);
      const qvdsp_reference::FftReal reference(m, 3, n);
      // The reference must run before the library call below, which overwrites the input they
      // share.
      reference.Run(blocks, data.data(), 0, n, expected.data(), 0, n, kComplex);
      // Blocks that are not transformed must keep their input. With n = 256 and two blocks,
      // samples 512 to 767 are copied into the expected result, and this too has to happen while
      // the data is still unchanged.
      for (size_t i = static_cast<size_t>(blocks) * n; i < data.size(); ++i) expected[i] = data[i];
      ASSERT_EQ(FFT_Real(m, blocks, data.data(), 0, n, 3, n, data.data(), 0, n, kComplex), -1);
      EXPECT_EQ(FirstDifference(data, expected), -1) << "m " << m << " blocks " << blocks;
    }
  }
}

TEST(FastForms, FftMagOverSizes) {
  for (int32_t m = 2; m <= 16; ++m) {
    std::vector<double> ours = Noise(1 << m, 500 + m);
    std::vector<double> expected = ours;
    // FFT_Mag takes no window arguments; its counterpart is the plain form with window type 5 over
    // the full block. It works in place and returns 1 on success, not -1.
    ASSERT_EQ(FFT_Mag(m, ours.data()), 1);
    // The whole block is compared, so whatever the call leaves beyond the magnitudes has to match
    // as well.
    qvdsp_reference::FftReal(m, 5, 1 << m).Magnitudes(expected.data());
    EXPECT_EQ(FirstDifference(ours, expected), -1) << "m " << m;
  }
}

// The spectra of a pair may be written over each other (an output stride below a spectrum's
// length, or negative): what stays is what the plain form writes last.
TEST(FastForms, FftRealOverlappingOutputs) {
  for (int32_t m : {4, 6, 9}) {
    const int n = 1 << m;
    const std::vector<double> input = Noise(3 * n, 60 + m);
    const qvdsp_reference::FftReal reference(m, 2, n);
    for (int32_t kind : {kMagnitude, kComplex}) {
      const int written = kind == kMagnitude ? n / 2 : n;
      // For m = 4 and magnitudes, 8 values are written per block and the strides are 7, 4, 5, 1,
      // 0, -1 and -4. At stride 0 all spectra land on the same place, so only the order of the
      // writes decides the result.
      for (int outStride : {written - 1, written / 2, 5, 1, 0, -1, -written / 2}) {
        for (int32_t blocks : {2, 3}) {
          // Output starts at 2n within 6n values. The most negative stride moves three blocks back
          // by at most n in total, and the largest ends below 5n, so both directions stay inside
          // the buffer.
          std::vector<double> ours(6 * n, kSentinel);
          std::vector<double> expected(6 * n, kSentinel);
          ASSERT_EQ(
              FFT_Real(m, blocks, input.data(), 0, n, 2, n, ours.data(), 2 * n, outStride, kind),
              -1);
          reference.Run(blocks, input.data(), 0, n, expected.data(), 2 * n, outStride, kind);
          EXPECT_EQ(FirstDifference(ours, expected), -1)
              << "m " << m << " kind " << kind << " stride " << outStride << " blocks " << blocks;
        }
      }
    }
  }
}

// Size and window changes between calls, in an order that rebuilds some tables and not others.
TEST(FastForms, FftRealAfterTableChanges) {
  struct Call {
    int32_t m, type, length;
  };
  // The steps change one thing at a time where they can: first only the window length, then only
  // the size, then window type and length at a fixed size. The sixth call repeats the first after
  // a larger size has run, so a table left from other settings would show.
  const Call calls[] = {{12, 2, 4096},  {12, 2, 4000}, {6, 2, 4000}, {6, 5, 64},
                        {14, 1, 16384}, {12, 2, 4096}, {4, 6, 16}};
  // Three blocks of the largest size used, 2^14 samples each; smaller sizes read only the
  // beginning.
  const std::vector<double> input = Noise(3 << 14, 77);
  for (const Call& c : calls) {
    const int n = 1 << c.m;
    std::vector<double> ours(3 * n);
    std::vector<double> expected(3 * n);
    ASSERT_EQ(FFT_Real(c.m, 3, input.data(), 0, n, c.type, c.length, ours.data(), 0, n, kMagnitude),
              -1);
    // A new reference for each call carries nothing over, so a difference points to state kept in
    // the library.
    qvdsp_reference::FftReal(c.m, c.type, c.length)
        .Run(3, input.data(), 0, n, expected.data(), 0, n, kMagnitude);
    EXPECT_EQ(FirstDifference(ours, expected), -1) << c.m << " " << c.type << " " << c.length;
  }
}

// Spectra that hold signed zeros, infinities and not-a-number must keep them bit for bit.
TEST(FastForms, FftRealSpecialValues) {
  const double inf = std::numeric_limits<double>::infinity();
  const int n = 64;
  struct Case {
    const char* name;
    std::vector<double> values;  // repeated over the blocks
  };
  // Patterns of five values do not divide the block of 64, so each block starts at another phase:
  // the second begins with the fifth value. The impulse pattern has four values and repeats
  // identically in each block.
  const Case cases[] = {
      {"zeros", {0.0}},
      {"negative zeros", {-0.0}},
      {"signed zeros", {0.0, -0.0, -0.0, 0.0, -0.0}},
      {"impulse", {-1.0, -0.0, 0.0, -0.0}},
      {"infinity", {1.0, inf, 2.0, 3.0, -0.0}},
      {"denormals", {4.9e-324, -4.9e-324, 1e-310, 0.0, -0.0}},
  };
  for (const Case& c : cases) {
    std::vector<double> input(3 * n);
    for (size_t i = 0; i < input.size(); ++i) input[i] = c.values[i % c.values.size()];
    for (int32_t type : {2, 5}) {
      for (int32_t kind : {kMagnitude, kComplex}) {
        std::vector<double> ours(3 * n, kSentinel);
        std::vector<double> expected(3 * n, kSentinel);
        ASSERT_EQ(FFT_Real(6, 3, input.data(), 0, n, type, n, ours.data(), 0, n, kind), -1);
        qvdsp_reference::FftReal(6, type, n)
            .Run(3, input.data(), 0, n, expected.data(), 0, n, kind);
        EXPECT_EQ(FirstDifference(ours, expected), -1)
            << c.name << " window " << type << " kind " << kind;
      }
    }
  }
}

// Stable sections of varied shape; the states start from a history that holds values below,
// at and above the flush threshold, and a value no section may read (the oldest state).
std::vector<QvIirSection> Sections(int32_t count, unsigned seed, bool withHistory) {
  const std::vector<double> r = Noise(8 * (count + 1), seed);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Sections are numbered from 1, and record 0 is filled with NaN. A kernel that used it would
  // spread NaN into the results, and one that wrote it would fail the comparison of the records.
  std::vector<QvIirSection> s(count + 1, QvIirSection{nan, nan, nan, nan, nan, nan, nan, nan});
  // Magnitudes on both sides of 1e-10 and exactly on it, with both signs, so that a flush
  // comparing with < instead of <= behaves differently here.
  const double tiny[] = {1e-12, -5e-11, 1e-10, -1e-10, 3e-9, -0.0, 0.25};
  for (int32_t k = 1; k <= count; ++k) {
    const double* v = &r[8 * k];
    // The radius stays between 0.05 and 0.95, so the pole pair lies inside the unit circle and the
    // section is stable. The first two coefficients, -2r cos(angle) and r * r, are the denominator
    // of that pair.
    const double radius = 0.5 + 0.45 * std::tanh(v[0]);
    const double angle = 1.5 + 1.4 * std::tanh(v[1]);
    s[k] = {-2 * radius * std::cos(angle), radius * radius, v[2], v[3], v[4], 0.0, 0.0, 0.0};
    if (withHistory) {
      // Only w0 is scaled by noise; w1 takes the table values unchanged, so section 6 starts with
      // exactly 1e-10 there. Odd sections get NaN in w2, the state that has to be overwritten
      // before anything reads it.
      s[k].w0 = tiny[k % 7] * (1 + v[5]);
      s[k].w1 = tiny[(k + 3) % 7];
      s[k].w2 = k % 2 ? nan : v[7];
    }
  }
  return s;
}

// A burst, then silence (signed zeros, a rare tiny click) long enough for the states to decay
// through the flush threshold.
std::vector<double> Burst(size_t n, unsigned seed) {
  std::vector<double> x = Noise(n, seed);
  // With n = 600 the noise stops at sample 150. From there sample 194 is a click (a multiple of
  // 97), 195 is -0.0 and 196 is +0.0. The signed zeros matter because the results are compared bit
  // for bit.
  for (size_t i = n / 4; i < n; ++i) x[i] = i % 97 == 0 ? 1e-9 : i % 3 == 0 ? -0.0 : 0.0;
  return x;
}

TEST(FastForms, IirCascadesOverSectionsLengthsAndHistories) {
  const int32_t sectionCounts[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 13};
  // This is the index of the last sample, not a count: -1 means no samples, 0 means one.
  const int32_t lasts[] = {-1, 0, 1, 2, 5, 63, 4000};
  enum class Variant { Fresh, Region, Continue };
  for (int32_t count : sectionCounts) {
    for (int32_t last : lasts) {
      for (Variant variant : {Variant::Fresh, Variant::Region, Variant::Continue}) {
        SCOPED_TRACE(testing::Message() << count << " sections, last " << last << ", variant "
                                        << static_cast<int>(variant));
        const int first = variant == Variant::Region ? 17 : 0;
        // One sample more than the call needs, which also keeps the vector non-empty when last is
        // -1.
        const std::vector<double> input = Burst(first + last + 1 + 1, 900 + count);
        // All variants start from a dirty history, so those that are meant to begin from rest have
        // to clear it themselves.
        std::vector<QvIirSection> ours = Sections(count, 50 + count, true);
        std::vector<QvIirSection> expected = ours;
        std::vector<double> out(last + 2, kSentinel);
        std::vector<double> want(last + 2, kSentinel);
        switch (variant) {
          case Variant::Fresh:
            Filt_IIRResponse(input.data(), out.data(), last, ours.data(), count);
            break;
          case Variant::Region:
            // The last index counts from first, and output starts at index 0: with 17 and 63 the
            // call reads input samples 17 to 80 and writes 64 values. The reference gets the same
            // effect from an advanced input pointer.
            Filt_IIRResponse_Region(input.data(), out.data(), first, last, ours.data(), count);
            break;
          case Variant::Continue:
            Filt_IIRRespNoInit(input.data(), out.data(), last, ours.data(), count);
            break;
        }
        if (variant != Variant::Continue) {
          // Fresh and Region clear the states of sections 1 to count before filtering, so the
          // expected history is cleared too. Record 0 keeps its NaNs, because the library must not
          // touch it.
          for (int32_t k = 1; k <= count; ++k) expected[k].w0 = expected[k].w1 = expected[k].w2 = 0;
        }
        qvdsp_reference::IirResponse(input.data() + first, want.data(), last, expected.data(),
                                     count);
        ASSERT_EQ(FirstDifference(out, want), -1);
        // The states are compared as well as the output, since a later continuing call would start
        // from them.
        ASSERT_EQ(FirstDifference(ours, expected), -1);
      }
    }
  }
}

// A signal cut into calls of every length continues exactly where the last call stopped, and
// the output may overwrite the input.
TEST(FastForms, IirSplitCallsAndInPlace) {
  for (int32_t count : {1, 3, 6}) {
    const std::vector<double> input = Burst(600, 5 + count);
    std::vector<QvIirSection> expected = Sections(count, 8, false);
    std::vector<double> want(input.size());
    qvdsp_reference::IirResponse(input.data(), want.data(), 599, expected.data(), count);

    // Without history the states are zero, so the continuing entry point starts from rest and can
    // be compared with a single pass over all 600 samples.
    std::vector<QvIirSection> ours = Sections(count, 8, false);
    std::vector<double> data = input;
    size_t done = 0;
    // Pieces grow by one sample per call: lengths 1 to 34 cover 595 samples and the last call
    // takes the remaining 5. That moves the cut across many alignments of a vector loop.
    for (size_t piece = 1; done < data.size(); ++piece) {
      const size_t take = std::min(piece, data.size() - done);
      // The call expects the index of the last sample, hence the minus one; input and output are
      // the same memory.
      Filt_IIRRespNoInit(data.data() + done, data.data() + done, static_cast<int32_t>(take) - 1,
                         ours.data(), count);
      done += take;
    }
    EXPECT_EQ(FirstDifference(data, want), -1) << count;
    EXPECT_EQ(FirstDifference(ours, expected), -1) << count;
  }
}

// An output that overlaps the input a few samples off feeds values back into the input, as
// the plain form reads each sample only just before writing its output.
TEST(FastForms, IirOutputOverlappingTheInput) {
  for (int32_t count : {1, 3, 6}) {
    for (int shift : {-3, -1, 1, 2, 5}) {
      std::vector<double> storage = Burst(300, 40 + count);
      std::vector<double> plain = storage;
      std::vector<QvIirSection> ours = Sections(count, 9, true);
      std::vector<QvIirSection> expected = ours;
      // The margin of 10 leaves room for a shift of -3, and the largest shift ends at index 265 of
      // 300. At shift 1 each output lands on the next input sample, so a kernel that loads several
      // inputs ahead would miss the fed-back value.
      Filt_IIRRespNoInit(storage.data() + 10, storage.data() + 10 + shift, 250, ours.data(), count);
      qvdsp_reference::IirResponse(plain.data() + 10, plain.data() + 10 + shift, 250,
                                   expected.data(), count);
      EXPECT_EQ(FirstDifference(storage, plain), -1) << count << " sections, shift " << shift;
      EXPECT_EQ(FirstDifference(ours, expected), -1) << count << " sections, shift " << shift;
    }
  }
}

TEST(FastForms, FirOverTapsCountsCapacitiesAndHistories) {
  // Tap counts sit on and next to powers of two, where a vector loop switches between full steps
  // and a remainder.
  const int32_t tapCounts[] = {1, 2, 3, 4, 5, 7, 8, 15, 16, 17, 31, 127, 128};
  for (int32_t taps : tapCounts) {
    const std::vector<double> coefficients = Noise(taps, 10 + taps);
    // Counts around the number of taps cover inputs shorter than the delay line, where older
    // history has to survive the call, as well as inputs that replace it completely.
    const std::vector<int32_t> counts = {0, 1, taps - 1, taps, taps + 1, 3 * taps + 5, 1001};
    for (int32_t count : counts) {
      // A capacity of count + 9 exceeds the output buffer of count + 2 values, so the kernel must
      // stop at count. Smaller capacities cut the output short, zero allows none, and taps - 2 is
      // negative for a single tap.
      const std::vector<int32_t> capacities = {count, count + 9, count / 2, 0, taps - 2};
      for (int32_t capacity : capacities) {
        for (bool history : {false, true}) {
          SCOPED_TRACE(testing::Message() << "taps " << taps << " count " << count << " capacity "
                                          << capacity << " history " << history);
          const std::vector<double> input = Noise(count + 1, 20 + count);
          std::vector<double> ours = history ? Noise(taps, 30 + taps) : std::vector(taps, 0.0);
          std::vector<double> expected = ours;
          std::vector<double> out(count + 2, kSentinel);
          std::vector<double> want(count + 2, kSentinel);
          FIRResponse(input.data(), count, coefficients.data(), ours.data(), taps, out.data(),
                      capacity);
          qvdsp_reference::FirResponse(input.data(), count, coefficients.data(), expected.data(),
                                       taps, want.data(), capacity);
          ASSERT_EQ(FirstDifference(out, want), -1);
          // The delay line must match even when the capacity drops outputs.
          ASSERT_EQ(FirstDifference(ours, expected), -1);
        }
      }
    }
  }
}

// Calls of whole delay lines continue the stream; output over the input, or shifted by a few
// samples against it, reads each sample before it is overwritten, as the plain form does.
TEST(FastForms, FirContinuationAndOverlappingBuffers) {
  const int32_t taps = 17;
  const std::vector<double> coefficients = Noise(taps, 3);
  for (int shift : {0, -1, 1, 5, -20}) {
    SCOPED_TRACE(testing::Message() << "output shifted by " << shift);
    const size_t n = 6 * taps;
    std::vector<double> storage = Noise(n + 64, 4);
    std::vector<double> plain = storage;
    std::vector<double> delay(taps, 0.0);
    std::vector<double> plainDelay(taps, 0.0);
    // Three calls of 34 samples, at 32, 66 and 100, share one delay line. The margins keep the
    // shift of -20 and the shift of 5 inside the storage. At shift 5 the end of each call's output
    // overwrites the first five inputs of the next call.
    for (size_t start = 32; start < 32 + n; start += 2 * taps) {
      FIRResponse(storage.data() + start, 2 * taps, coefficients.data(), delay.data(), taps,
                  storage.data() + start + shift, 2 * taps);
      qvdsp_reference::FirResponse(plain.data() + start, 2 * taps, coefficients.data(),
                                   plainDelay.data(), taps, plain.data() + start + shift, 2 * taps);
    }
    EXPECT_EQ(FirstDifference(storage, plain), -1);
    EXPECT_EQ(FirstDifference(delay, plainDelay), -1);
  }
}

TEST(FastForms, FirSpecialValues) {
  const double inf = std::numeric_limits<double>::infinity();
  // An infinite input meets the coefficients 0.0 and -0.0 and yields NaN, so a kernel that skipped
  // zero coefficients would differ. The signed zeros expose a sum started or ordered differently,
  // because -0.0 + 0.0 is +0.0.
  const std::vector<double> input = {1.0, -0.0, 0.0, inf,  2.0, -0.0, -0.0, 3.0, 1e-310, -1.0,
                                     0.5, -0.0, 4.0, -inf, 0.0, 0.0,  0.0,  0.0, 0.0,    0.0};
  const std::vector<double> coefficients = {-0.0, 1.0, 0.0, -2.0, 0.5};
  std::vector<double> delay = {-0.0, -0.0, 0.0, 1.0, -0.0};
  std::vector<double> plainDelay = delay;
  std::vector<double> out(input.size());
  std::vector<double> want(input.size());
  const auto n = static_cast<int32_t>(input.size());
  FIRResponse(input.data(), n, coefficients.data(), delay.data(), 5, out.data(), n);
  qvdsp_reference::FirResponse(input.data(), n, coefficients.data(), plainDelay.data(), 5,
                               want.data(), n);
  EXPECT_EQ(FirstDifference(out, want), -1);
  EXPECT_EQ(FirstDifference(delay, plainDelay), -1);
}

TEST(FastForms, ResamplingOverShapesRatesAndLengths) {
  struct Shape {
    int32_t r, taps, window;
  };
  struct Rates {
    double in, out;
  };
  const Shape shapes[] = {{32, 24, 0}, {8, 16, 1}, {1, 2, 4},  {32, 256, 2},
                          {5, 7, 3},   {3, 3, 4},  {64, 40, 0}};
  const Rates rates[] = {{8000, 48000}, {48000, 8000}, {44100, 48000}, {8000, 11025},
                         {1, 1},        {3, 1},        {1000, 1001},   {7, 100}};
  const int32_t lengths[] = {2, 3, 5, 24, 25, 100, 1001};
  for (const Shape& s : shapes) {
    // Setup keeps the shape inside the library and Perform takes none, so it has to run before the
    // calls it applies to. The reference is built from the same three values.
    ASSERT_EQ(SR_Convert_Setup(s.r, s.taps, s.window), -1);
    const qvdsp_reference::SincResampler reference(s.r, s.taps, s.window);
    for (const Rates& rate : rates) {
      for (int32_t n : lengths) {
        SCOPED_TRACE(testing::Message() << "R " << s.r << " taps " << s.taps << " rates " << rate.in
                                        << " -> " << rate.out << " n " << n);
        const std::vector<double> input = Noise(n, 60 + n);
        // Output length as the library computes it, dividing before multiplying; another order
        // could round to the other side of an integer. From 48000 to 8000, 25 samples give 4.17
        // and so 4 outputs, while 5 samples give 0.83 and so none.
        const auto m = static_cast<size_t>(std::trunc(n / rate.in * rate.out));
        std::vector<double> ours(m + 1, kSentinel);
        std::vector<double> expected(m + 1, kSentinel);
        // Starts at a value no successful call reports, so a count that was never stored fails the
        // check.
        int32_t count = -1;
        // Success is -1 here too, while a conversion too short to produce a sample returns 0 and
        // leaves nothing to compare.
        ASSERT_EQ(SR_Convert_Perform(rate.in, n, input.data(), rate.out, &count, ours.data()),
                  m > 0 ? -1 : 0);
        if (m == 0) continue;
        ASSERT_EQ(count, static_cast<int32_t>(m));
        ASSERT_EQ(reference.Run(rate.in, n, input.data(), rate.out, expected.data()), count);
        ASSERT_EQ(FirstDifference(ours, expected), -1);
      }
    }
  }
}

// Resampling in place: each output may read samples that earlier outputs overwrote.
TEST(FastForms, ResamplingOverItsInput) {
  ASSERT_EQ(SR_Convert_Setup(32, 24, 0), -1);
  const qvdsp_reference::SincResampler reference(32, 24, 0);
  const int32_t n = 400;
  // Against the input rate of 8000 these are a sixfold increase, equal rates, a quarter of the
  // rate and a ratio that is not a whole number, so outputs run ahead of the input position or
  // fall behind it.
  for (const double out : {48000.0, 8000.0, 2000.0, 7000.0}) {
    for (int shift : {0, 3, -2, 40}) {
      // 400 samples at the highest rate give 2400 outputs; from index 140 they end at 2540, inside
      // the 3000 stored values.
      std::vector<double> storage = Noise(3000, 8);
      std::vector<double> plain = storage;
      // Points into the buffer that the call also writes, so the samples behind it change during
      // the conversion. The reference does the same on its own copy.
      const double* input = storage.data() + 100;
      int32_t count = 0;
      ASSERT_EQ(SR_Convert_Perform(8000, n, input, out, &count, storage.data() + 100 + shift), -1);
      reference.Run(8000, n, plain.data() + 100, out, plain.data() + 100 + shift);
      EXPECT_EQ(FirstDifference(storage, plain), -1) << out << " shift " << shift;
    }
  }
}

TEST(FastForms, ResamplingSpecialValues) {
  const double inf = std::numeric_limits<double>::infinity();
  // Silence made of negative zeros keeps the sign of each sum visible. The infinity at 50 is far
  // enough from the denormal and the -1.0 at 120 and 121 for both regions to be tested by the 24
  // taps.
  std::vector<double> input(200, -0.0);
  input[50] = inf;
  input[120] = 1e-310;
  input[121] = -1.0;
  ASSERT_EQ(SR_Convert_Setup(32, 24, 4), -1);
  const qvdsp_reference::SincResampler reference(32, 24, 4);
  for (const double out : {48000.0, 11025.0, 2000.0}) {
    // The highest rate gives 200 * 6 = 1200 outputs, so at least 100 sentinels remain to reveal
    // writes past the end.
    std::vector<double> ours(1300, kSentinel);
    std::vector<double> expected(1300, kSentinel);
    int32_t count = 0;
    ASSERT_EQ(SR_Convert_Perform(8000, 200, input.data(), out, &count, ours.data()), -1);
    reference.Run(8000, 200, input.data(), out, expected.data());
    EXPECT_EQ(FirstDifference(ours, expected), -1) << out;
  }
}

}  // namespace
