// The library's kernels in their plain form: one loop per formula, in the order the formulas are
// written, nothing fused or reordered. The library's fast forms must give the same bits; the
// benchmarks time them as the baseline. Compile with -ffp-contract=off, as the library is.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "qvdsp1.h"
#include "window_functions.h"

namespace qvdsp_reference {

// Spectra of `blocks` real blocks, two at a time through one complex transform (the window
// is not used by Magnitudes).
class FftReal {
 public:
  // Builds every table once so that Run and Magnitudes can stay const. The arguments are not
  // checked: windowType counts from 1, and the order m has to keep 1 << m within an int32_t.
  FftReal(int32_t m, int32_t windowType, int32_t windowLength)
      : m_(m), n_(1 << m), reversal_(n_), cosine_(n_ / 2), sine_(n_ / 2), window_(n_) {
    for (int32_t i = 0; i < n_; ++i) {
      int32_t r = 0;
      // Mirrors the low m bits of i. For m = 3, index 1 (001) maps to 4 (100) and index 3 (011)
      // maps to 6 (110).
      for (int32_t bit = 0; bit < m; ++bit) r |= ((i >> bit) & 1) << (m - 1 - bit);
      reversal_[i] = r;
    }
    for (int32_t i = 0; i < n_ / 2; ++i) {
      // The short decimal for two pi is part of the result: a more exact constant would change the
      // last bits and break the bit-for-bit comparison.
      const double angle = i * (6.283185307 * (1.0 / n_));
      cosine_[i] = std::cos(angle);
      sine_[i] = std::sin(angle);
    }
    const auto kind = static_cast<qvdsp::Window>(windowType - 1);
    // Dividing by windowLength - 1 puts the last window sample at position 1, which makes the
    // window symmetric.
    const double d = 1.0 / (windowLength - 1);
    for (int32_t i = 0; i < n_; ++i) {
      // A window shorter than the block is padded with zeros, and a longer one is cut off at the
      // end of the block.
      window_[i] = i < windowLength ? qvdsp::WindowFactor(kind, i * d) : 0.0;
    }
  }

  void Run(int32_t blocks, const double* input, std::ptrdiff_t inStart, std::ptrdiff_t inStride,
           double* output, std::ptrdiff_t outStart, std::ptrdiff_t outStride,
           int32_t outputKind) const {
    const int32_t half = n_ / 2;
    const double scale = 1.0 / n_;
    // Kind 1 writes n / 2 magnitudes per block, kind 2 writes nothing, and other kinds write n / 2
    // real parts followed by n / 2 imaginary parts.
    const bool magnitude = outputKind == 1;
    std::vector<double> a(n_);
    std::vector<double> b(n_);
    std::ptrdiff_t s = inStart;
    std::ptrdiff_t o = outStart;
    for (int32_t r = 0; r < blocks;) {
      // Three blocks run as one pair and then a single, whose imaginary input is zero.
      const bool pair = blocks - r >= 2;
      for (int32_t i = 0; i < n_; ++i) {
        const int32_t j = reversal_[i];
        // The window is indexed by j, the sample's own position in the block, not by i, its place
        // in bit-reversed order.
        a[i] = input[s + j] * window_[j];
        b[i] = pair ? input[s + inStride + j] * window_[j] : 0.0;
      }
      Butterflies(a.data(), b.data());
      if (outputKind != 2) {
        double* first = output + o;
        double* second = output + o + outStride;
        if (!pair) {
          for (int32_t k = 0; k < half; ++k) {
            if (magnitude) {
              first[k] = scale * std::sqrt(a[k] * a[k] + b[k] * b[k]);
            } else {
              first[k] = scale * a[k];
              first[half + k] = scale * b[k];
            }
          }
        } else {
          // In bin 0 the sums of the two real blocks stay apart, one in each part. They are copied
          // without a square root, so a paired block keeps the sign of its mean even in magnitude
          // mode, unlike a single block.
          first[0] = scale * a[0];
          second[0] = scale * b[0];
          if (!magnitude) first[half] = second[half] = 0.0;
          for (int32_t k = 1; k < half; ++k) {
            // The symmetry of real spectra separates the pair. The first block's bin is e + ih and
            // the second's is g - if, which is why f is negated below.
            const double e = (a[k] + a[n_ - k]) / 2;
            const double f = (a[k] - a[n_ - k]) / 2;
            const double g = (b[k] + b[n_ - k]) / 2;
            const double h = (b[k] - b[n_ - k]) / 2;
            if (magnitude) {
              first[k] = scale * std::sqrt(e * e + h * h);
              second[k] = scale * std::sqrt(g * g + f * f);
            } else {
              first[k] = scale * e;
              first[half + k] = scale * h;
              second[k] = scale * g;
              second[half + k] = -(scale * f);
            }
          }
        }
        o += (pair ? 2 : 1) * outStride;
      }
      s += (pair ? 2 : 1) * inStride;
      r += pair ? 2 : 1;
    }
  }

  // FFT_Mag: the whole magnitude spectrum of one unwindowed block, in place.
  void Magnitudes(double* data) const {
    std::vector<double> re(n_);
    std::vector<double> im(n_, 0.0);
    // The samples are copied out in bit-reversed order first, so the results can then overwrite
    // data.
    for (int32_t i = 0; i < n_; ++i) re[i] = data[reversal_[i]];
    Butterflies(re.data(), im.data());
    for (int32_t i = 0; i < n_; ++i) {
      const double p = re[i] * re[i] + im[i] * im[i];
      data[i] = (p > 0 ? std::sqrt(p) : 0.0) / n_;
    }
  }

 private:
  // Works in place on input already in bit-reversed order. Stage 0 joins neighbours, and the
  // distance doubles with each stage.
  void Butterflies(double* re, double* im) const {
    for (int32_t stage = 0; stage < m_; ++stage) {
      const int32_t half = 1 << stage;
      const int32_t groups = n_ / (2 * half);
      for (int32_t g = 0; g < groups; ++g) {
        for (int32_t k = 1; k <= half; ++k) {
          const int32_t top = 2 * half * g + k - 1;
          const int32_t bottom = top + half;
          // The tables hold the angles of the full size, so smaller stages step through them by
          // groups. For n = 8 and half = 2 the entries used are 0 and 2, the angles 0 and a
          // quarter turn.
          const double c = cosine_[(k - 1) * groups];
          const double s = sine_[(k - 1) * groups];
          const double yr = re[bottom];
          const double yi = im[bottom];
          const double xr = re[top];
          const double xi = im[top];
          // Each sum runs from left to right. Grouping the two products first would be the same
          // formula but could round differently.
          re[top] = xr + yr * c + yi * s;
          im[top] = xi + yi * c - yr * s;
          re[bottom] = xr - yr * c - yi * s;
          im[bottom] = xi - yi * c + yr * s;
        }
      }
    }
  }

  int32_t m_;
  // Members are initialised in declaration order, so n_ must stay above the vectors that are sized
  // from it.
  int32_t n_;
  std::vector<int32_t> reversal_;
  std::vector<double> cosine_;
  std::vector<double> sine_;
  std::vector<double> window_;
};

inline void FirResponse(const double* input, int32_t count, const double* coefficients,
                        double* delay, int32_t taps, double* output, int32_t outputCapacity) {
  if (taps < 1) return;
  // The write position is not kept between calls. Carried-over history lines up only when the
  // previous count was a multiple of taps.
  int32_t p = 0;
  for (int32_t i = 0; i < count; ++i) {
    delay[p] = input[i];
    double sum = 0.0;
    int32_t read = p;
    for (int32_t k = 0; k < taps; ++k) {
      sum += coefficients[k] * delay[read];
      read = read == 0 ? taps - 1 : read - 1;
    }
    // The test comes after the sample has been stored, so a call cut short leaves one more input
    // in the delay line than it wrote outputs.
    if (i >= outputCapacity) return;
    output[i] = sum;
    p = p == taps - 1 ? 0 : p + 1;
  }
}

inline double Flushed(double v) {
  // A magnitude of exactly 1e-10 is kept, and NaN passes through because the comparison is false.
  return std::fabs(v) < 1e-10 ? 0.0 : v;
}

// One sample through sections 1 ... nSections; the caller clears the states for a fresh start.
inline void IirResponse(const double* input, double* output, int32_t last, QvIirSection* sections,
                        int32_t nSections) {
  for (int32_t i = 0; i <= last; ++i) {
    double v = input[i];
    for (int32_t k = 1; k <= nSections; ++k) {
      QvIirSection& sec = sections[k];
      sec.w0 = Flushed(sec.w0);
      sec.w1 = Flushed(sec.w1);
      sec.w2 = Flushed(sec.w2);
      // The shift must run from the oldest state to the newest, or w0 would be copied into both.
      sec.w2 = sec.w1;
      sec.w1 = sec.w0;
      sec.w0 = v - sec.a1 * sec.w1 - sec.a2 * sec.w2;
      v = sec.b0 * sec.w0 + sec.b1 * sec.w1 + sec.b2 * sec.w2;
    }
    output[i] = v;
  }
}

// The windowed-sinc interpolation table and its resampler.
class SincResampler {
 public:
  SincResampler(int32_t r, int32_t taps, int32_t windowType)
      : r_(r), h_(taps / 2), span_(2 * r * (taps / 2)), c_(span_ / 2), table_(span_ + 1) {
    const double step = 3.1415926 / r_;
    const auto kind = static_cast<qvdsp::Window>(windowType);
    const double d = 1.0 / (span_ - 1);
    for (int32_t i = 0; i <= span_; ++i) {
      const double u = step * (i - c_);
      table_[i] = u == 0 ? 1.0 : std::sin(u) / u;
      // Position 1 of the window falls on entry span_ - 1, so the extra last entry lies slightly
      // beyond it.
      table_[i] *= qvdsp::WindowFactor(kind, i * d);
    }
  }

  // The number of outputs written.
  int32_t Run(double inputRate, int32_t n, const double* input, double outputRate,
              double* output) const {
    const auto m = static_cast<int32_t>(std::trunc((n / inputRate) * outputRate));
    const double tIn = 1 / inputRate;
    const double tOut = 1 / outputRate;
    const double tStep = tIn / r_;
    for (int32_t i = 0; i < m; ++i) {
      const double time = i * tOut;
      // k is the input sample at or before the output time, and p counts the whole table steps, r_
      // to a sample, from k to that time.
      const auto k = static_cast<int32_t>(time * inputRate);
      const auto p = static_cast<int32_t>(((time - k * tIn) * inputRate) * r_);
      const int32_t lo = k - (h_ - 1) < 0 ? 0 : k - (h_ - 1);
      const int32_t hi = k + h_ > n - 1 ? n - 1 : k + h_;
      // Sample j belongs at entry c_ - (k - j) * r_ - p. With r_ = 32, c_ = 384 and p = 8, sample
      // k reads entry 376. Starting from lo keeps this right when the block edge cuts the range.
      const int32_t j0 = c_ - (k - lo) * r_ - p;
      double a = 0.0;
      double b = 0.0;
      for (int32_t j = lo, index = j0; j <= hi; ++j, index += r_) {
        if (index >= 0 && index <= span_ - 1) a += table_[index] * input[j];
      }
      // This second sum is taken one table step later in time, hence the index one lower. Its
      // upper limit is span_, where the first sum stops at span_ - 1.
      for (int32_t j = lo, index = j0 - 1; j <= hi; ++j, index += r_) {
        if (index >= 0 && index <= span_) b += table_[index] * input[j];
      }
      // lambda is the fraction of a table step still left after p: 0 gives a, 1 would give b.
      const double lambda = (time - (k * tIn + p * tStep)) * r_ * inputRate;
      output[i] = a - (a - b) * lambda;
    }
    return m;
  }

 private:
  int32_t r_;
  int32_t h_;
  int32_t span_;
  int32_t c_;
  std::vector<double> table_;
};

}  // namespace qvdsp_reference
