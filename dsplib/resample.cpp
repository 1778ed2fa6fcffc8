// Sample-rate conversion (windowed-sinc table and Lagrange interpolation) and FSK demodulation.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "qvdsp1.h"
#include "window_functions.h"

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
// since the index only grows, they form one run.
TermRun ValidTerms(const SincTable& t, const double* input, int32_t lo, int32_t hi, int64_t j0,
                   int64_t top) {
  const int64_t r = t.r;
  const int64_t skip = j0 >= 0 ? 0 : (-j0 + r - 1) / r;
  const int64_t last = std::min<int64_t>(hi - lo, top < j0 ? -1 : (top - j0) / r);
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

OutputTerms TermsOf(const SincTable& t, int32_t i, int32_t n, const double* input, double inputRate,
                    double tIn, double tOut, double tStep) {
  const double time = i * tOut;
  const auto k = static_cast<int32_t>(time * inputRate);
  const auto p = static_cast<int32_t>(((time - k * tIn) * inputRate) * t.r);
  const int32_t lo = k - (t.h - 1) < 0 ? 0 : k - (t.h - 1);
  const int32_t hi = k + t.h > n - 1 ? n - 1 : k + t.h;
  const int64_t j0 = t.c - int64_t{k - lo} * t.r - p;
  return {ValidTerms(t, input, lo, hi, j0, t.span - 1),
          ValidTerms(t, input, lo, hi, j0 - 1, t.span),
          (time - (k * tIn + p * tStep)) * t.r * inputRate};
}

// Adds the terms of `run` from u = from on to `sum`.
void AddTail(const TermRun& run, int32_t stride, int32_t from, double& sum) {
  for (int32_t u = from; u < run.count; ++u) sum += run.table[u * stride] * run.input[u];
}

// kSide outputs side by side: their 2 kSide sums advance together over the terms all of them
// have, then each finishes its own; every sum still adds its terms in input order from 0.
constexpr int kSide = 4;

void ConvertSide(const SincTable& t, const OutputTerms (&o)[kSide], double* output) {
  double a[kSide] = {};
  double b[kSide] = {};
  int32_t common = o[0].a.count;
  for (const OutputTerms& x : o) common = std::min({common, x.a.count, x.b.count});
  const int32_t r = t.r;
  for (int32_t u = 0; u < common; ++u) {
    for (int s = 0; s < kSide; ++s) {
      a[s] += o[s].a.table[u * r] * o[s].a.input[u];
      b[s] += o[s].b.table[u * r] * o[s].b.input[u];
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
  const double tOut = 1 / outputRate;
  const double tStep = tIn / t.r;
  int32_t i = 0;
  for (; i + kSide <= m; i += kSide) {
    OutputTerms terms[kSide];
    for (int s = 0; s < kSide; ++s)
      terms[s] = TermsOf(t, i + s, n, input, inputRate, tIn, tOut, tStep);
    ConvertSide(t, terms, output + i);
  }
  for (; i < m; ++i) {
    const OutputTerms o = TermsOf(t, i, n, input, inputRate, tIn, tOut, tStep);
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
