// Spectra of real sample blocks with a radix-2 decimation-in-time FFT. Tables and work arrays are
// static and sized for the largest transform, so no call ever allocates.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "qvdsp1.h"
#include "window_functions.h"

namespace {

// Wider vector units where the processor has them; without contraction the results stay the same.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define QVDSP_WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define QVDSP_WIDE_VECTORS
#endif

// The butterflies of one loop touch disjoint points, which the compiler cannot see through the
// offset pointers; saying so lets it vectorise them.
#if defined(__clang__)
#define QVDSP_INDEPENDENT_ITERATIONS _Pragma("clang loop vectorize(assume_safety)")
#elif defined(__GNUC__)
#define QVDSP_INDEPENDENT_ITERATIONS _Pragma("GCC ivdep")
#else
#define QVDSP_INDEPENDENT_ITERATIONS
#endif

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

// One butterfly: (x, y) becomes (x + y * w, x - y * w) with w = c - j s.
inline void Butterfly(double& xr, double& xi, double& yr, double& yi, double c, double s) {
  const double r = xr;
  const double i = xi;
  xr = r + yr * c + yi * s;
  xi = i + yi * c - yr * s;
  const double br = r - yr * c - yi * s;
  yi = i - yi * c + yr * s;
  yr = br;
}

// In-place forward transform of (re, im), which already hold their input in bit-reversed order
// (at least 4 points). Within a stage the butterflies touch disjoint pairs, so the loop order
// (the first two stages fused, then contiguous runs) changes no result.
QVDSP_WIDE_VECTORS void Butterflies(const FftPlan& plan, double* re, double* im) {
  const int32_t n = plan.points;
  const double* c = plan.stageCosine;
  const double* s = plan.stageSine;
  for (int32_t g = 0; g < n; g += 4) {
    double* r = re + g;
    double* i = im + g;
    Butterfly(r[0], i[0], r[1], i[1], c[0], s[0]);
    Butterfly(r[2], i[2], r[3], i[3], c[0], s[0]);
    Butterfly(r[0], i[0], r[2], i[2], c[1], s[1]);
    Butterfly(r[1], i[1], r[3], i[3], c[2], s[2]);
  }
  int32_t half = 4;
  // Two stages at a time: the four points k, k + half, k + 2 half, k + 3 half of a group only
  // ever meet each other in these two stages.
  for (; 4 * half <= n; half *= 4) {
    const double* c1 = c + half - 1;
    const double* s1 = s + half - 1;
    const double* c2 = c + 2 * half - 1;
    const double* s2 = s + 2 * half - 1;
    for (int32_t groupStart = 0; groupStart < n; groupStart += 4 * half) {
      double* r0 = re + groupStart;
      double* i0 = im + groupStart;
      double* r1 = r0 + half;
      double* i1 = i0 + half;
      double* r2 = r1 + half;
      double* i2 = i1 + half;
      double* r3 = r2 + half;
      double* i3 = i2 + half;
      QVDSP_INDEPENDENT_ITERATIONS
      for (int32_t k = 0; k < half; ++k) {
        double xr0 = r0[k], xi0 = i0[k], xr1 = r1[k], xi1 = i1[k];
        double xr2 = r2[k], xi2 = i2[k], xr3 = r3[k], xi3 = i3[k];
        Butterfly(xr0, xi0, xr1, xi1, c1[k], s1[k]);
        Butterfly(xr2, xi2, xr3, xi3, c1[k], s1[k]);
        Butterfly(xr0, xi0, xr2, xi2, c2[k], s2[k]);
        Butterfly(xr1, xi1, xr3, xi3, c2[half + k], s2[half + k]);
        r0[k] = xr0, i0[k] = xi0, r1[k] = xr1, i1[k] = xi1;
        r2[k] = xr2, i2[k] = xi2, r3[k] = xr3, i3[k] = xi3;
      }
    }
  }
  if (half < n) {
    const double* cosine = c + half - 1;
    const double* sine = s + half - 1;
    QVDSP_INDEPENDENT_ITERATIONS
    for (int32_t k = 0; k < half; ++k) {
      Butterfly(re[k], im[k], re[half + k], im[half + k], cosine[k], sine[k]);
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

// Loads windowed samples in bit-reversed order: the first block into a, the second (if any)
// into b, zeros otherwise.
void GatherWindowed(const double* first, const double* second, RealState& st, int32_t n) {
  const int32_t* reversal = st.plan.bitReversal;
  const double* window = st.window.values;
  if (second == nullptr) {
    for (int32_t i = 0; i < n; ++i) {
      const int32_t j = reversal[i];
      st.a[i] = first[j] * window[j];
      st.b[i] = 0.0;
    }
    return;
  }
  for (int32_t i = 0; i < n; ++i) {
    const int32_t j = reversal[i];
    st.a[i] = first[j] * window[j];
    st.b[i] = second[j] * window[j];
  }
}

void WriteSingle(const double* a, const double* b, int32_t half, double scale, bool magnitude,
                 double* out) {
  if (magnitude) {
    for (int32_t k = 0; k < half; ++k) out[k] = scale * std::sqrt(a[k] * a[k] + b[k] * b[k]);
    return;
  }
  for (int32_t k = 0; k < half; ++k) {
    out[k] = scale * a[k];
    out[half + k] = scale * b[k];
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
  if (magnitude) {
    for (int32_t k = 1; k < half; ++k) {
      const double e = (a[k] + a[n - k]) / 2;
      const double f = (a[k] - a[n - k]) / 2;
      const double g = (b[k] + b[n - k]) / 2;
      const double h = (b[k] - b[n - k]) / 2;
      first[k] = scale * std::sqrt(e * e + h * h);
      second[k] = scale * std::sqrt(g * g + f * f);
    }
    return;
  }
  for (int32_t k = 1; k < half; ++k) {
    const double e = (a[k] + a[n - k]) / 2;
    const double f = (a[k] - a[n - k]) / 2;
    const double g = (b[k] + b[n - k]) / 2;
    const double h = (b[k] - b[n - k]) / 2;
    first[k] = scale * e;
    first[half + k] = scale * h;
    second[k] = scale * g;
    second[half + k] = -(scale * f);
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
    GatherWindowed(input + s, pair ? input + s + inStride : nullptr, st, n);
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
