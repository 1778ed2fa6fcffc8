// Sample-rate conversion (windowed-sinc table and Lagrange interpolation) and FSK demodulation.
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

// Adds table[index] * input[j] for j = lo ... hi, index stepping by r, where index is in 0 ... top.
double TableSum(const SincTable& table, int32_t index, const double* input, int32_t lo, int32_t hi,
                int32_t top) {
  double sum = 0.0;
  for (int32_t j = lo; j <= hi; ++j, index += table.r) {
    if (index >= 0 && index <= top) sum += table.values[index] * input[j];
  }
  return sum;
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
  for (int32_t i = 0; i < m; ++i) {
    const double time = i * tOut;
    const auto k = static_cast<int32_t>(time * inputRate);
    const auto p = static_cast<int32_t>(((time - k * tIn) * inputRate) * t.r);
    const int32_t lo = k - (t.h - 1) < 0 ? 0 : k - (t.h - 1);
    const int32_t hi = k + t.h > n - 1 ? n - 1 : k + t.h;
    const int32_t j0 = t.c - (k - lo) * t.r - p;
    const double a = TableSum(t, j0, input, lo, hi, t.span - 1);
    const double b = TableSum(t, j0 - 1, input, lo, hi, t.span);
    const double lambda = (time - (k * tIn + p * tStep)) * t.r * inputRate;
    output[i] = a - (a - b) * lambda;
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
