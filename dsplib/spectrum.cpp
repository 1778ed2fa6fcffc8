// Spectra of real sample blocks with a radix-2 decimation-in-time FFT. Tables and work arrays are
// static and sized for the largest transform, so no call ever allocates.
//
// Every butterfly computes the same expression on the same operands whatever the loop order,
// so the passes below group and vectorise the butterflies freely and the results stay the same
// bit for bit. Each pass has a plain form and an AVX2 form (see vector_unit.h).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "qvdsp1.h"
#include "vector_unit.h"
#include "window_functions.h"

#if QVDSP_HAS_AVX2_FORM
#include <immintrin.h>
#endif

namespace {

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
  alignas(64) int32_t bitReversal[kMaxPoints];
  alignas(64) double cosine[kMaxPoints / 2];
  alignas(64) double sine[kMaxPoints / 2];
  alignas(64) double stageCosine[kMaxPoints];
  alignas(64) double stageSine[kMaxPoints];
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

// The first two stages on points that are already in bit-reversed order: groups of four.
void FirstTwoStages(const FftPlan& plan, double* re, double* im) {
  const double* c = plan.stageCosine;
  const double* s = plan.stageSine;
  for (int32_t g = 0; g < plan.points; g += 4) {
    double* r = re + g;
    double* i = im + g;
    Butterfly(r[0], i[0], r[1], i[1], c[0], s[0]);
    Butterfly(r[2], i[2], r[3], i[3], c[0], s[0]);
    Butterfly(r[0], i[0], r[2], i[2], c[1], s[1]);
    Butterfly(r[1], i[1], r[3], i[3], c[2], s[2]);
  }
}

// Loads the windowed blocks (the second one zero when absent) and runs the first two stages.
// The group of four at bit-reversed place 4q = bitReversal[r] holds samples r, r + N/2, r + N/4
// and r + 3N/4, so the samples are read in natural order, four streams at a time.
void WindowedFirstStages(const FftPlan& plan, const double* window, const double* first,
                         const double* second, double* re, double* im) {
  const int32_t n = plan.points;
  const int32_t offsets[4] = {0, n / 2, n / 4, 3 * n / 4};
  const double* c = plan.stageCosine;
  const double* s = plan.stageSine;
  for (int32_t r = 0; r < n / 4; ++r) {
    double xr[4];
    double xi[4];
    for (int j = 0; j < 4; ++j) {
      const int32_t at = r + offsets[j];
      xr[j] = first[at] * window[at];
      xi[j] = second != nullptr ? second[at] * window[at] : 0.0;
    }
    Butterfly(xr[0], xi[0], xr[1], xi[1], c[0], s[0]);
    Butterfly(xr[2], xi[2], xr[3], xi[3], c[0], s[0]);
    Butterfly(xr[0], xi[0], xr[2], xi[2], c[1], s[1]);
    Butterfly(xr[1], xi[1], xr[3], xi[3], c[2], s[2]);
    const int32_t q = plan.bitReversal[r];
    for (int j = 0; j < 4; ++j) {
      re[q + j] = xr[j];
      im[q + j] = xi[j];
    }
  }
}

// The stages after the first two (at least 8 points), two at a time: the four points k,
// k + half, k + 2 half, k + 3 half of a group only ever meet each other in these two stages.
// The last stage runs alone when the number of remaining stages is odd.
void LaterStagesPlain(const FftPlan& plan, double* re, double* im) {
  const int32_t n = plan.points;
  const double* c = plan.stageCosine;
  const double* s = plan.stageSine;
  int32_t half = 4;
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

// The spectrum of one block transformed alone, from k = `from` on.
void WriteSingle(const double* a, const double* b, int32_t from, int32_t half, double scale,
                 bool magnitude, double* out) {
  if (magnitude) {
    for (int32_t k = from; k < half; ++k) out[k] = scale * std::sqrt(a[k] * a[k] + b[k] * b[k]);
    return;
  }
  for (int32_t k = from; k < half; ++k) {
    out[k] = scale * a[k];
    out[half + k] = scale * b[k];
  }
}

// Splits the transform of (first + j * second) into the spectra of the two real blocks, from
// bin `from` (at least 1) on.
void WritePair(const double* a, const double* b, int32_t from, int32_t n, double scale,
               bool magnitude, double* first, double* second) {
  const int32_t half = n / 2;
  if (magnitude) {
    for (int32_t k = from; k < half; ++k) {
      const double e = (a[k] + a[n - k]) / 2;
      const double f = (a[k] - a[n - k]) / 2;
      const double g = (b[k] + b[n - k]) / 2;
      const double h = (b[k] - b[n - k]) / 2;
      first[k] = scale * std::sqrt(e * e + h * h);
      second[k] = scale * std::sqrt(g * g + f * f);
    }
    return;
  }
  for (int32_t k = from; k < half; ++k) {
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

#if QVDSP_HAS_AVX2_FORM

// The same passes four points at a time; each lane does exactly what the plain form does.

QVDSP_AVX2 inline void Butterfly(__m256d& xr, __m256d& xi, __m256d& yr, __m256d& yi, __m256d c,
                                 __m256d s) {
  const __m256d r = xr;
  const __m256d i = xi;
  xr = r + yr * c + yi * s;
  xi = i + yi * c - yr * s;
  const __m256d br = r - yr * c - yi * s;
  yi = i - yi * c + yr * s;
  yr = br;
}

// Lane l of the results holds element l of each of the four vectors.
QVDSP_AVX2 inline void Transpose(__m256d& v0, __m256d& v1, __m256d& v2, __m256d& v3) {
  const __m256d t0 = _mm256_unpacklo_pd(v0, v1);
  const __m256d t1 = _mm256_unpackhi_pd(v0, v1);
  const __m256d t2 = _mm256_unpacklo_pd(v2, v3);
  const __m256d t3 = _mm256_unpackhi_pd(v2, v3);
  v0 = _mm256_permute2f128_pd(t0, t2, 0x20);
  v1 = _mm256_permute2f128_pd(t1, t3, 0x20);
  v2 = _mm256_permute2f128_pd(t0, t2, 0x31);
  v3 = _mm256_permute2f128_pd(t1, t3, 0x31);
}

QVDSP_AVX2 inline __m256d Load(const double* p) {
  return _mm256_loadu_pd(p);
}

QVDSP_AVX2 inline void Store(double* p, __m256d v) {
  _mm256_storeu_pd(p, v);
}

// Elements p[0], p[-1], p[-2], p[-3].
QVDSP_AVX2 inline __m256d LoadReversed(const double* p) {
  return _mm256_permute4x64_pd(_mm256_loadu_pd(p - 3), 0x1B);
}

// The first three stages (at least 32 points): the group of eight at bit-reversed place
// 8q = bitReversal[r] holds samples r + {0, 4, 2, 6, 1, 5, 3, 7} N/8, read here in natural order
// eight streams at a time; each lane then writes its group as one whole cache line.
template <bool kPair>
QVDSP_AVX2 void WindowedFirstStagesAvx2(const FftPlan& plan, const double* window,
                                        const double* first, const double* second, double* re,
                                        double* im) {
  const int32_t n = plan.points;
  const int32_t eighth = n / 8;
  const int32_t offsets[8] = {0,      4 * eighth, 2 * eighth, 6 * eighth,
                              eighth, 5 * eighth, 3 * eighth, 7 * eighth};
  __m256d c[7];
  __m256d s[7];
  for (int t = 0; t < 7; ++t) {
    c[t] = _mm256_set1_pd(plan.stageCosine[t]);
    s[t] = _mm256_set1_pd(plan.stageSine[t]);
  }
  for (int32_t r = 0; r < eighth; r += 4) {
    __m256d xr[8];
    __m256d xi[8];
    for (int j = 0; j < 8; ++j) {
      const __m256d w = Load(window + r + offsets[j]);
      xr[j] = Load(first + r + offsets[j]) * w;
      xi[j] = kPair ? Load(second + r + offsets[j]) * w : _mm256_setzero_pd();
    }
    for (int j = 0; j < 8; j += 2) Butterfly(xr[j], xi[j], xr[j + 1], xi[j + 1], c[0], s[0]);
    for (int j = 0; j < 8; j += 4) {
      Butterfly(xr[j], xi[j], xr[j + 2], xi[j + 2], c[1], s[1]);
      Butterfly(xr[j + 1], xi[j + 1], xr[j + 3], xi[j + 3], c[2], s[2]);
    }
    for (int j = 0; j < 4; ++j) Butterfly(xr[j], xi[j], xr[j + 4], xi[j + 4], c[3 + j], s[3 + j]);
    Transpose(xr[0], xr[1], xr[2], xr[3]);
    Transpose(xr[4], xr[5], xr[6], xr[7]);
    Transpose(xi[0], xi[1], xi[2], xi[3]);
    Transpose(xi[4], xi[5], xi[6], xi[7]);
    for (int l = 0; l < 4; ++l) {
      const int32_t q = plan.bitReversal[r + l];
      Store(re + q, xr[l]);
      Store(re + q + 4, xr[l + 4]);
      Store(im + q, xi[l]);
      Store(im + q + 4, xi[l + 4]);
    }
  }
}

// The stages from the one whose butterflies span `half` points (at least 4) on.
QVDSP_AVX2 void LaterStagesAvx2(const FftPlan& plan, int32_t half, double* re, double* im) {
  const int32_t n = plan.points;
  const double* c = plan.stageCosine;
  const double* s = plan.stageSine;
  for (; 4 * half <= n; half *= 4) {
    const double* c1 = c + half - 1;
    const double* s1 = s + half - 1;
    const double* c2 = c + 2 * half - 1;
    const double* s2 = s + 2 * half - 1;
    for (int32_t groupStart = 0; groupStart < n; groupStart += 4 * half) {
      double* r0 = re + groupStart;
      double* i0 = im + groupStart;
      for (int32_t k = 0; k < half; k += 4) {
        __m256d xr0 = Load(r0 + k), xi0 = Load(i0 + k);
        __m256d xr1 = Load(r0 + half + k), xi1 = Load(i0 + half + k);
        __m256d xr2 = Load(r0 + 2 * half + k), xi2 = Load(i0 + 2 * half + k);
        __m256d xr3 = Load(r0 + 3 * half + k), xi3 = Load(i0 + 3 * half + k);
        const __m256d cs1 = Load(c1 + k);
        const __m256d sn1 = Load(s1 + k);
        Butterfly(xr0, xi0, xr1, xi1, cs1, sn1);
        Butterfly(xr2, xi2, xr3, xi3, cs1, sn1);
        Butterfly(xr0, xi0, xr2, xi2, Load(c2 + k), Load(s2 + k));
        Butterfly(xr1, xi1, xr3, xi3, Load(c2 + half + k), Load(s2 + half + k));
        Store(r0 + k, xr0), Store(i0 + k, xi0);
        Store(r0 + half + k, xr1), Store(i0 + half + k, xi1);
        Store(r0 + 2 * half + k, xr2), Store(i0 + 2 * half + k, xi2);
        Store(r0 + 3 * half + k, xr3), Store(i0 + 3 * half + k, xi3);
      }
    }
  }
  if (half < n) {
    const double* cosine = c + half - 1;
    const double* sine = s + half - 1;
    for (int32_t k = 0; k < half; k += 4) {
      __m256d xr = Load(re + k), xi = Load(im + k);
      __m256d yr = Load(re + half + k), yi = Load(im + half + k);
      Butterfly(xr, xi, yr, yi, Load(cosine + k), Load(sine + k));
      Store(re + k, xr), Store(im + k, xi);
      Store(re + half + k, yr), Store(im + half + k, yi);
    }
  }
}

// Bins 0 ... half - 1 four at a time; returns the first bin left for the plain form.
QVDSP_AVX2 int32_t WriteSingleAvx2(const double* a, const double* b, int32_t half, double scale,
                                   bool magnitude, double* out) {
  const __m256d sc = _mm256_set1_pd(scale);
  int32_t k = 0;
  for (; k + 4 <= half; k += 4) {
    const __m256d x = Load(a + k);
    const __m256d y = Load(b + k);
    if (magnitude) {
      Store(out + k, sc * _mm256_sqrt_pd(x * x + y * y));
    } else {
      Store(out + k, sc * x);
      Store(out + half + k, sc * y);
    }
  }
  return k;
}

// Bins from 1 on, four at a time; returns the first bin left for the plain form.
QVDSP_AVX2 int32_t WritePairAvx2(const double* a, const double* b, int32_t n, double scale,
                                 bool magnitude, double* first, double* second) {
  const int32_t half = n / 2;
  const __m256d sc = _mm256_set1_pd(scale);
  const __m256d halve = _mm256_set1_pd(0.5);
  int32_t k = 1;
  for (; k + 4 <= half; k += 4) {
    const __m256d ak = Load(a + k);
    const __m256d an = LoadReversed(a + n - k);
    const __m256d bk = Load(b + k);
    const __m256d bn = LoadReversed(b + n - k);
    // Halving by multiplication rounds exactly as halving by division.
    const __m256d e = (ak + an) * halve;
    const __m256d f = (ak - an) * halve;
    const __m256d g = (bk + bn) * halve;
    const __m256d h = (bk - bn) * halve;
    if (magnitude) {
      Store(first + k, sc * _mm256_sqrt_pd(e * e + h * h));
      Store(second + k, sc * _mm256_sqrt_pd(g * g + f * f));
    } else {
      Store(first + k, sc * e);
      Store(first + half + k, sc * h);
      Store(second + k, sc * g);
      Store(second + half + k, -(sc * f));
    }
  }
  return k;
}

#endif  // QVDSP_HAS_AVX2_FORM

void LaterStages(const FftPlan& plan, double* re, double* im, bool wide) {
#if QVDSP_HAS_AVX2_FORM
  if (wide) return LaterStagesAvx2(plan, 4, re, im);
#endif
  (void)wide;
  LaterStagesPlain(plan, re, im);
}

struct WindowTable {
  int32_t points = 0;
  int32_t type = 0;
  int32_t length = 0;
  alignas(64) double values[kMaxPoints];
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
  alignas(64) double re[kMaxPoints];
  alignas(64) double im[kMaxPoints];
};

struct RealState {
  FftPlan plan;
  WindowTable window;
  alignas(64) double a[kMaxPoints];
  alignas(64) double b[kMaxPoints];
};

// Zero at load; each export owns its own, so neither invalidates the other's tables.
MagState magState;
RealState realState;

// The transform of one block or a pair (second not null) into st.a and st.b.
void Transform(RealState& st, const double* first, const double* second, bool wide) {
#if QVDSP_HAS_AVX2_FORM
  if (wide && st.plan.points >= 32) {
    if (second != nullptr) {
      WindowedFirstStagesAvx2<true>(st.plan, st.window.values, first, second, st.a, st.b);
    } else {
      WindowedFirstStagesAvx2<false>(st.plan, st.window.values, first, second, st.a, st.b);
    }
    LaterStagesAvx2(st.plan, 8, st.a, st.b);
    return;
  }
#endif
  WindowedFirstStages(st.plan, st.window.values, first, second, st.a, st.b);
  LaterStages(st.plan, st.a, st.b, wide);
}

void Write(const RealState& st, bool pair, bool magnitude, bool wide, double* first,
           double* second) {
  const int32_t n = st.plan.points;
  const int32_t half = n / 2;
  const double scale = 1.0 / n;
  int32_t from = pair ? 1 : 0;
#if QVDSP_HAS_AVX2_FORM
  if (wide) {
    from = pair ? WritePairAvx2(st.a, st.b, n, scale, magnitude, first, second)
                : WriteSingleAvx2(st.a, st.b, half, scale, magnitude, first);
  }
#endif
  (void)wide;
  if (!pair) {
    WriteSingle(st.a, st.b, from, half, scale, magnitude, first);
    return;
  }
  first[0] = scale * st.a[0];
  second[0] = scale * st.b[0];
  if (!magnitude) {
    first[half] = 0.0;
    second[half] = 0.0;
  }
  WritePair(st.a, st.b, from, n, scale, magnitude, first, second);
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
  FirstTwoStages(st.plan, st.re, st.im);
  LaterStages(st.plan, st.re, st.im, qvdsp::UseAvx2());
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
  if (st.plan.points != n) BuildPlan(m, st.plan);
  if (st.window.points != n || st.window.type != windowType || st.window.length != windowLength) {
    if (windowType < 1 || windowType > 6) return 0;
    BuildWindow(n, windowType, windowLength, st.window);
  }
  const bool writes = outputKind != 2;
  const bool magnitude = outputKind == 1;
  const bool wide = qvdsp::UseAvx2();
  // The spectra of a pair may overlap; then they are written bin by bin as the plain form
  // does, so that the same value is the last one written everywhere.
  const bool apart = std::abs(std::ptrdiff_t{outStride}) >= (magnitude ? n / 2 : n);
  std::ptrdiff_t s = inStart;
  std::ptrdiff_t o = outStart;
  for (int32_t r = 0; r < blocks;) {
    const bool pair = blocks - r >= 2;
    Transform(st, input + s, pair ? input + s + inStride : nullptr, wide);
    const int32_t done = pair ? 2 : 1;
    if (writes) {
      Write(st, pair, magnitude, wide && (apart || !pair), output + o, output + o + outStride);
      o += std::ptrdiff_t{done} * outStride;
    }
    s += std::ptrdiff_t{done} * inStride;
    r += done;
  }
  return -1;
}

}  // extern "C"
