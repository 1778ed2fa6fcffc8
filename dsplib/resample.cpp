// Sample-rate conversion (windowed-sinc table and Lagrange interpolation) and FSK demodulation.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "qvdsp1.h"
#include "vector_unit.h"
#include "window_functions.h"

#if QVDSP_HAS_AVX2_FORM
#include <immintrin.h>
#endif

namespace {

constexpr int64_t kMaxTableSpan = 8192;
// The decimal constant the instruments' tables were made with, not full-precision pi.
constexpr double kSincPi = 3.1415926;

// The interpolation table and its shape; kept until the next successful set-up.
struct SincTable {
  int32_t r = 32;  // table positions per input sample
  int32_t h = 12;  // input samples used on each side of the output instant
  int32_t c = 384;
  int32_t span = 768;  // L: the table holds span + 1 entries
  double values[kMaxTableSpan + 1] = {};
};

SincTable sincTable;

// The terms of one table sum in input order: input[first + u] times table[index + u * r] for
// u = 0 ... count - 1.
struct TermRun {
  const double* input;
  const double* table;
  int32_t count;
};

// The terms of lo ... hi whose table index, starting at j0 and stepping by r, lies in 0 ... top:
// since the index only grows, they form one run. Away from the ends of the input and the table
// no term is cut off and nothing needs dividing.
TermRun ValidTerms(const SincTable& t, const double* input, int32_t lo, int32_t hi, int64_t j0,
                   int64_t top) {
  const int64_t r = t.r;
  const int64_t skip = j0 >= 0 ? 0 : (-j0 + r - 1) / r;
  const int64_t span = hi - lo;
  // Usually every term fits, or all but the last (the phase-0 instant of sum a).
  const int64_t over = j0 + span * r - top;
  const int64_t last = over <= 0 ? span : over <= r ? span - 1 : top < j0 ? -1 : (top - j0) / r;
  const int64_t count = std::max<int64_t>(0, last - skip + 1);
  if (count == 0) return {input, t.values, 0};
  return {input + lo + skip, t.values + j0 + skip * r, static_cast<int32_t>(count)};
}

// One output's two sums and where it falls between two table phases.
struct OutputTerms {
  TermRun a;  // table index from j0, below L
  TermRun b;  // table index from j0 - 1, up to L
  double lambda;
};

// The constants of one conversion; r is the table's positions per sample, as a double.
struct Timing {
  double inputRate, tIn, tOut, tStep, r;
};

// Where output i falls: the input sample k at or before it, the table phase p, and lambda.
struct Instant {
  int32_t k, p;
  double lambda;
};

Instant InstantOf(const Timing& q, int32_t i) {
  const double time = i * q.tOut;
  const auto k = static_cast<int32_t>(time * q.inputRate);
  const auto p = static_cast<int32_t>(((time - k * q.tIn) * q.inputRate) * q.r);
  return {k, p, (time - (k * q.tIn + p * q.tStep)) * q.r * q.inputRate};
}

#if QVDSP_HAS_AVX2_FORM
// Outputs i ... i + count - 1 (count a multiple of 4), four at a time, each lane computing what
// InstantOf does.
QVDSP_AVX2 void InstantsAvx2(const Timing& q, int32_t i, int32_t count, Instant* out) {
  const __m256d tOut = _mm256_set1_pd(q.tOut);
  const __m256d rate = _mm256_set1_pd(q.inputRate);
  const __m256d tIn = _mm256_set1_pd(q.tIn);
  const __m256d tStep = _mm256_set1_pd(q.tStep);
  const __m256d r = _mm256_set1_pd(q.r);
  for (int32_t g = 0; g < count; g += 4) {
    const __m128i index = _mm_add_epi32(_mm_set1_epi32(i + g), _mm_setr_epi32(0, 1, 2, 3));
    const __m256d time = _mm256_cvtepi32_pd(index) * tOut;
    const __m128i k = _mm256_cvttpd_epi32(time * rate);
    const __m256d kd = _mm256_cvtepi32_pd(k);
    const __m128i p = _mm256_cvttpd_epi32(((time - kd * tIn) * rate) * r);
    const __m256d lambda = (time - (kd * tIn + _mm256_cvtepi32_pd(p) * tStep)) * r * rate;
    alignas(16) int32_t ks[4];
    alignas(16) int32_t ps[4];
    alignas(32) double lambdas[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(ks), k);
    _mm_store_si128(reinterpret_cast<__m128i*>(ps), p);
    _mm256_store_pd(lambdas, lambda);
    for (int s = 0; s < 4; ++s) out[g + s] = {ks[s], ps[s], lambdas[s]};
  }
}
#endif

// Away from the ends of the input, with the phase in range, j0 = r - p: every term of both
// sums is there (2H) but, at phase 0, the last of sum a, whose index would be L.
bool Interior(const SincTable& t, const Instant& at, int32_t n) {
  return at.k >= t.h - 1 && at.k <= n - 1 - t.h && at.p >= 0 && at.p < t.r;
}

OutputTerms TermsOf(const SincTable& t, const Instant& at, int32_t n, const double* input) {
  const int32_t k = at.k;
  if (Interior(t, at, n)) {
    const double* x = input + (k - (t.h - 1));
    const double* entry = t.values + (t.r - at.p);
    return {{x, entry, 2 * t.h - (at.p == 0 ? 1 : 0)}, {x, entry - 1, 2 * t.h}, at.lambda};
  }
  const int32_t lo = k - (t.h - 1) < 0 ? 0 : k - (t.h - 1);
  const int32_t hi = k + t.h > n - 1 ? n - 1 : k + t.h;
  const int64_t j0 = t.c - int64_t{k - lo} * t.r - at.p;
  return {ValidTerms(t, input, lo, hi, j0, t.span - 1),
          ValidTerms(t, input, lo, hi, j0 - 1, t.span), at.lambda};
}

// Adds the terms of `run` from u = from on to `sum`.
void AddTail(const TermRun& run, int32_t stride, int32_t from, double& sum) {
  for (int32_t u = from; u < run.count; ++u) sum += run.table[u * stride] * run.input[u];
}

// kSide outputs side by side: their 2 kSide sums advance together over the terms all of them
// have, then each finishes its own; every sum still adds its terms in input order from 0.
constexpr int kSide = 4;

// Two doubles, one per sum, added and multiplied lane by lane.
typedef double Pair __attribute__((vector_size(16)));

#if QVDSP_HAS_AVX2_FORM
// Four interior outputs whole: both sums in the lanes of two vectors (b0, a0, b1, a1) and
// (b2, a2, b3, a3), the last term kept out of the a lanes at phase 0, then the outputs.
template <bool kSharedInput>
QVDSP_AVX2 void InteriorSideAvx2(const SincTable& t, const Instant* at, const double* input,
                                 double* output) {
  const int32_t r = t.r;
  const int32_t terms = 2 * t.h;
  const double* x[kSide];
  const double* entries[kSide];  // b's entry; a's follows it
  for (int s = 0; s < kSide; ++s) {
    x[s] = input + (at[s].k - (t.h - 1));
    entries[s] = t.values + (r - at[s].p - 1);
  }
  __m256d sum[2] = {_mm256_setzero_pd(), _mm256_setzero_pd()};
  const auto step = [&](int32_t u, int h) QVDSP_AVX2 {
    const __m256d e = _mm256_loadu2_m128d(entries[2 * h + 1] + u * r, entries[2 * h] + u * r);
    const __m256d samples = kSharedInput ? _mm256_broadcast_sd(x[2 * h] + u)
                                         : _mm256_set_m128d(_mm_loaddup_pd(x[2 * h + 1] + u),
                                                            _mm_loaddup_pd(x[2 * h] + u));
    return sum[h] + e * samples;
  };
  for (int32_t u = 0; u + 1 < terms; ++u) {
    sum[0] = step(u, 0);
    sum[1] = step(u, 1);
  }
  for (int h = 0; h < 2; ++h) {
    const double keep0 = at[2 * h].p == 0 ? -1.0 : 0.0;
    const double keep1 = at[2 * h + 1].p == 0 ? -1.0 : 0.0;
    sum[h] = _mm256_blendv_pd(step(terms - 1, h), sum[h], _mm256_setr_pd(0, keep0, 0, keep1));
  }
  // (a0, a2, a1, a3) and (b0, b2, b1, b3) into output order.
  const __m256d a = _mm256_permute4x64_pd(_mm256_unpackhi_pd(sum[0], sum[1]), 0xD8);
  const __m256d b = _mm256_permute4x64_pd(_mm256_unpacklo_pd(sum[0], sum[1]), 0xD8);
  const __m256d lambda = _mm256_setr_pd(at[0].lambda, at[1].lambda, at[2].lambda, at[3].lambda);
  _mm256_storeu_pd(output, a - (a - b) * lambda);
}

// Whether four consecutive outputs are all interior; if so, converts them.
QVDSP_AVX2 bool InteriorOutputsAvx2(const SincTable& t, const Instant* at, int32_t n,
                                    const double* input, double* output) {
  for (int s = 0; s < kSide; ++s) {
    if (!Interior(t, at[s], n)) return false;
  }
  if (at[0].k == at[1].k && at[2].k == at[3].k) {
    InteriorSideAvx2<true>(t, at, input, output);
  } else {
    InteriorSideAvx2<false>(t, at, input, output);
  }
  return true;
}
#endif

void ConvertSide(const SincTable& t, const OutputTerms (&o)[kSide], double* output) {
  const int32_t r = t.r;
  double a[kSide] = {};
  double b[kSide] = {};
  int32_t common = o[0].a.count;
  bool paired = true;
  for (const OutputTerms& x : o) {
    common = std::min({common, x.a.count, x.b.count});
    paired = paired && x.b.input == x.a.input && x.b.table == x.a.table - 1;
  }
  if (paired) {
    // Both sums of an output read the same samples and neighbouring table entries: one load
    // gives the two entries, and the two sums advance as the lanes of one pair (b, a).
    Pair sum[kSide] = {};
    for (int32_t u = 0; u < common; ++u) {
      for (int s = 0; s < kSide; ++s) {
        Pair entries;
        std::memcpy(&entries, o[s].b.table + u * r, sizeof entries);
        const double x = o[s].a.input[u];
        sum[s] += entries * Pair{x, x};
      }
    }
    for (int s = 0; s < kSide; ++s) {
      b[s] = sum[s][0];
      a[s] = sum[s][1];
    }
  } else {
    for (int32_t u = 0; u < common; ++u) {
      for (int s = 0; s < kSide; ++s) {
        a[s] += o[s].a.table[u * r] * o[s].a.input[u];
        b[s] += o[s].b.table[u * r] * o[s].b.input[u];
      }
    }
  }
  for (int s = 0; s < kSide; ++s) {
    AddTail(o[s].a, r, common, a[s]);
    AddTail(o[s].b, r, common, b[s]);
    output[s] = a[s] - (a[s] - b[s]) * o[s].lambda;
  }
}

}  // namespace

extern "C" {

QVDSP_API int32_t QVDSP_CALL SR_Convert_Setup(int32_t r, int32_t taps, int32_t windowType) {
  if (r < 1 || taps < 2) return 0;
  const int64_t h = taps / 2;
  const int64_t span = 2 * int64_t{r} * h;
  if (span > kMaxTableSpan) return 0;
  SincTable& t = sincTable;
  t.r = r;
  t.h = static_cast<int32_t>(h);
  t.span = static_cast<int32_t>(span);
  t.c = t.span / 2;
  const double step = kSincPi / t.r;
  for (int32_t i = 0; i <= t.span; ++i) {
    const double u = step * (i - t.c);
    t.values[i] = u == 0 ? 1.0 : std::sin(u) / u;
  }
  // Types 0 ... 4 in the order of Window.
  if (windowType < 0 || windowType > 4) return 0;
  const auto kind = static_cast<qvdsp::Window>(windowType);
  const double d = 1.0 / (t.span - 1);
  for (int32_t i = 0; i <= t.span; ++i) t.values[i] *= qvdsp::WindowFactor(kind, i * d);
  return -1;
}

QVDSP_API int32_t QVDSP_CALL SR_Convert_Perform(double inputRate, int32_t n, const double* input,
                                                double outputRate, int32_t* outputCount,
                                                double* output) {
  if (!(inputRate > 0) || !(outputRate > 0) || n <= 1) return 0;
  const double wanted = std::trunc((n / inputRate) * outputRate);
  // A count beyond 32 bits cannot be stored, let alone be the size of the caller's buffer.
  if (!(wanted <= INT32_MAX)) {
    *outputCount = 0;
    return 0;
  }
  const auto m = static_cast<int32_t>(wanted);
  *outputCount = m;
  if (m < 1) return 0;
  const SincTable& t = sincTable;
  const double tIn = 1 / inputRate;
  const Timing q = {inputRate, tIn, 1 / outputRate, tIn / t.r, static_cast<double>(t.r)};
  const bool wide = qvdsp::UseAvx2();
  // The instants of a batch first: independent of each other, they overlap.
  constexpr int32_t kBatch = 8 * kSide;
  Instant at[kBatch];
  int32_t i = 0;
  // An output over the input: each output reads what the ones before it wrote, so one at a time.
  const auto in = reinterpret_cast<std::uintptr_t>(input);
  const auto out = reinterpret_cast<std::uintptr_t>(output);
  const bool apart = out + sizeof(double) * static_cast<std::size_t>(m) <= in ||
                     in + sizeof(double) * static_cast<std::size_t>(n) <= out;
  while (apart && i + kSide <= m) {
    const int32_t batch = std::min(kBatch, (m - i) / kSide * kSide);
#if QVDSP_HAS_AVX2_FORM
    if (wide) {
      InstantsAvx2(q, i, batch, at);
    } else {
      for (int32_t s = 0; s < batch; ++s) at[s] = InstantOf(q, i + s);
    }
#else
    for (int32_t s = 0; s < batch; ++s) at[s] = InstantOf(q, i + s);
#endif
    for (int32_t g = 0; g < batch; g += kSide, i += kSide) {
#if QVDSP_HAS_AVX2_FORM
      if (wide && InteriorOutputsAvx2(t, at + g, n, input, output + i)) continue;
#endif
      OutputTerms terms[kSide];
      for (int s = 0; s < kSide; ++s) terms[s] = TermsOf(t, at[g + s], n, input);
      ConvertSide(t, terms, output + i);
    }
  }
  for (; i < m; ++i) {
    const OutputTerms o = TermsOf(t, InstantOf(q, i), n, input);
    double a = 0.0;
    double b = 0.0;
    AddTail(o.a, t.r, 0, a);
    AddTail(o.b, t.r, 0, b);
    output[i] = a - (a - b) * o.lambda;
  }
  return -1;
}

QVDSP_API double QVDSP_CALL CalcLagrangeInterp(const double* samples, int32_t last, double t) {
  // Outside 0 ... last + 1 (and for NaN) the value is 0; checked first so no index overflows.
  if (!(t >= 0) || t >= last + 1.0) return 0.0;
  if (t == std::floor(t)) return samples[static_cast<int32_t>(t)];
  const auto f = static_cast<int32_t>(std::floor(t));
  int32_t start = f - 2;
  int32_t end = start + 4;
  if (start < 0) {
    start = 0;
    end = 2 * f + 1;
  }
  if (end > last) {
    end = last;
    start = last - 2 * (last - f);
  }
  const double u = t - start;
  const double d1 = u - 1;
  const double d2 = u - 2;
  const double d3 = u - 3;
  const double d4 = u - 4;
  const double* p = samples + start;
  switch (end - start) {
    case 0:
      return p[0];
    case 1:
      return (1 - u) * p[0] + u * p[1];
    case 2:
      return 0.5 * d1 * d2 * p[0] - u * d2 * p[1] + 0.5 * u * d1 * p[2];
    case 3:
      return -0.1666666666666 * d1 * d2 * d3 * p[0] + 0.5 * u * d2 * d3 * p[1] -
             0.5 * u * d1 * d3 * p[2] + 0.16666666666 * u * d1 * d2 * p[3];
    case 4:
      return 0.041666666666667 * d1 * d2 * d3 * d4 * p[0] -
             0.1666666666666 * u * d2 * d3 * d4 * p[1] + 0.25 * u * d1 * d3 * d4 * p[2] -
             0.1666666666666 * u * d1 * d2 * d4 * p[3] +
             0.041666666666667 * u * d1 * d2 * d3 * p[4];
    default:
      return 0.0;
  }
}

QVDSP_API int32_t QVDSP_CALL ConvertSampleRate(const double* samples, int32_t last,
                                               double inputRate, double outputRate, double* output,
                                               int32_t m) {
  if (!(inputRate > 0) || !(outputRate > 0) || m <= 0) return 0;
  const double ratio = inputRate / outputRate;
  for (int32_t i = 0; i < m; ++i) output[i] = CalcLagrangeInterp(samples, last, i * ratio);
  return -1;
}

QVDSP_API void QVDSP_CALL FSKDemod(const double* input, double* output, double a, double b,
                                   int32_t last) {
  double s1 = 0.0;
  double s2 = 0.0;
  for (int32_t i = 0; i <= last; ++i) {
    const double s0 = input[i];
    output[i] = std::fabs(s0 + (a - 2) * s1 + s2) - std::fabs(s0 + (b - 2) * s1 + s2);
    s2 = s1;
    s1 = s0;
  }
}

}  // extern "C"
