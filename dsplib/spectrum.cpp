// Spectra of real sample blocks with a radix-2 decimation-in-time FFT. Tables and work arrays are
// static and sized for the largest transform, so no call ever allocates.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "qvdsp1.h"
#include "window_functions.h"

namespace {

constexpr int32_t kMaxOrder = 16;
constexpr int32_t kMaxPoints = 1 << kMaxOrder;
// The angle constant is the decimal value the instruments' results were made with; full precision
// would shift every spectrum in its last digits.
constexpr double kTwiddleTwoPi = 6.283185307;

// Bit reversal and twiddle factors for one transform size. The twiddles are also kept per stage
// in the order the butterflies use them, so the inner loop reads them contiguously.
struct FftPlan {
  int32_t points = 0;
  int32_t bitReversal[kMaxPoints];
  double cosine[kMaxPoints / 2];
  double sine[kMaxPoints / 2];
  double stageCosine[kMaxPoints];
  double stageSine[kMaxPoints];
};

void BuildPlan(int32_t m, FftPlan& plan) {
  const int32_t n = 1 << m;
  for (int32_t i = 0; i < n; ++i) {
    int32_t reversed = 0;
    for (int32_t bit = 0; bit < m; ++bit) reversed |= ((i >> bit) & 1) << (m - 1 - bit);
    plan.bitReversal[i] = reversed;
  }
  for (int32_t i = 0; i < n / 2; ++i) {
    const double angle = i * (kTwiddleTwoPi * (1.0 / n));
    plan.cosine[i] = std::cos(angle);
    plan.sine[i] = std::sin(angle);
  }
  // Stage s uses entries (k - 1) * groups for k = 1 ... half; stage s starts at offset half - 1.
  for (int32_t half = 1, groups = n / 2; half < n; half *= 2, groups /= 2) {
    for (int32_t k = 0; k < half; ++k) {
      plan.stageCosine[half - 1 + k] = plan.cosine[k * groups];
      plan.stageSine[half - 1 + k] = plan.sine[k * groups];
    }
  }
  plan.points = n;
}

// In-place forward transform of (re, im), which already hold their input in bit-reversed order.
// Within a stage the butterflies touch disjoint pairs, so their order does not change any result.
void Butterflies(const FftPlan& plan, double* re, double* im) {
  const int32_t n = plan.points;
  for (int32_t half = 1; half < n; half *= 2) {
    const double* cosine = plan.stageCosine + half - 1;
    const double* sine = plan.stageSine + half - 1;
    for (int32_t groupStart = 0; groupStart < n; groupStart += 2 * half) {
      double* topRe = re + groupStart;
      double* topIm = im + groupStart;
      double* bottomRe = topRe + half;
      double* bottomIm = topIm + half;
      for (int32_t k = 0; k < half; ++k) {
        const double c = cosine[k];
        const double s = sine[k];
        const double xr = topRe[k];
        const double xi = topIm[k];
        const double yr = bottomRe[k];
        const double yi = bottomIm[k];
        topRe[k] = xr + yr * c + yi * s;
        topIm[k] = xi + yi * c - yr * s;
        bottomRe[k] = xr - yr * c - yi * s;
        bottomIm[k] = xi - yi * c + yr * s;
      }
    }
  }
}

struct WindowTable {
  int32_t points = 0;
  int32_t type = 0;
  int32_t length = 0;
  double values[kMaxPoints];
};

void BuildWindow(int32_t n, int32_t type, int32_t length, WindowTable& window) {
  // Types 1 ... 6 in the order of Window.
  const auto kind = static_cast<qvdsp::Window>(type - 1);
  const double d = 1.0 / (length - 1);
  for (int32_t i = 0; i < n; ++i) {
    window.values[i] = i < length ? qvdsp::WindowFactor(kind, i * d) : 0.0;
  }
  window.points = n;
  window.type = type;
  window.length = length;
}

struct MagState {
  FftPlan plan;
  double re[kMaxPoints];
  double im[kMaxPoints];
};

struct RealState {
  FftPlan plan;
  WindowTable window;
  double a[kMaxPoints];
  double b[kMaxPoints];
};

// Zero at load; each export owns its own, so neither invalidates the other's tables.
MagState magState;
RealState realState;

void GatherWindowed(const double* block, const RealState& st, int32_t n, double* out) {
  for (int32_t i = 0; i < n; ++i) {
    const int32_t j = st.plan.bitReversal[i];
    out[i] = block[j] * st.window.values[j];
  }
}

void WriteSingle(const double* a, const double* b, int32_t half, double scale, bool magnitude,
                 double* out) {
  for (int32_t k = 0; k < half; ++k) {
    if (magnitude) {
      out[k] = scale * std::sqrt(a[k] * a[k] + b[k] * b[k]);
    } else {
      out[k] = scale * a[k];
      out[half + k] = scale * b[k];
    }
  }
}

// Splits the transform of (first + j * second) into the spectra of the two real blocks.
void WritePair(const double* a, const double* b, int32_t n, double scale, bool magnitude,
               double* first, double* second) {
  const int32_t half = n / 2;
  first[0] = scale * a[0];
  second[0] = scale * b[0];
  if (!magnitude) {
    first[half] = 0.0;
    second[half] = 0.0;
  }
  for (int32_t k = 1; k < half; ++k) {
    const double e = (a[k] + a[n - k]) / 2;
    const double f = (a[k] - a[n - k]) / 2;
    const double g = (b[k] + b[n - k]) / 2;
    const double h = (b[k] - b[n - k]) / 2;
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

}  // namespace

extern "C" {

QVDSP_API int32_t QVDSP_CALL FFT_Mag(int32_t m, double* data) {
  if (m < 2 || m > kMaxOrder) return 0;
  MagState& st = magState;
  const int32_t n = 1 << m;
  if (st.plan.points != n) BuildPlan(m, st.plan);
  for (int32_t i = 0; i < n; ++i) {
    st.re[i] = data[st.plan.bitReversal[i]];
    st.im[i] = 0.0;
  }
  Butterflies(st.plan, st.re, st.im);
  for (int32_t i = 0; i < n; ++i) {
    const double p = st.re[i] * st.re[i] + st.im[i] * st.im[i];
    data[i] = (p > 0 ? std::sqrt(p) : 0.0) / n;
  }
  return 1;
}

QVDSP_API int32_t QVDSP_CALL FFT_Real(int32_t m, int32_t blocks, const double* input,
                                      int32_t inStart, int32_t inStride, int32_t windowType,
                                      int32_t windowLength, double* output, int32_t outStart,
                                      int32_t outStride, int32_t outputKind) {
  if (m < 4 || m > kMaxOrder) return 0;
  RealState& st = realState;
  const int32_t n = 1 << m;
  const int32_t half = n / 2;
  const double scale = 1.0 / n;
  if (st.plan.points != n) BuildPlan(m, st.plan);
  if (st.window.points != n || st.window.type != windowType || st.window.length != windowLength) {
    if (windowType < 1 || windowType > 6) return 0;
    BuildWindow(n, windowType, windowLength, st.window);
  }
  const bool writes = outputKind != 2;
  const bool magnitude = outputKind == 1;
  std::ptrdiff_t s = inStart;
  std::ptrdiff_t o = outStart;
  for (int32_t r = 0; r < blocks;) {
    const bool pair = blocks - r >= 2;
    GatherWindowed(input + s, st, n, st.a);
    if (pair) {
      GatherWindowed(input + s + inStride, st, n, st.b);
    } else {
      for (int32_t i = 0; i < n; ++i) st.b[i] = 0.0;
    }
    Butterflies(st.plan, st.a, st.b);
    const int32_t done = pair ? 2 : 1;
    if (writes) {
      if (pair) {
        WritePair(st.a, st.b, n, scale, magnitude, output + o, output + o + outStride);
      } else {
        WriteSingle(st.a, st.b, half, scale, magnitude, output + o);
      }
      o += std::ptrdiff_t{done} * outStride;
    }
    s += std::ptrdiff_t{done} * inStride;
    r += done;
  }
  return -1;
}

}  // extern "C"
