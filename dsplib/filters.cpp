// FIR and IIR filter responses and level measurement over caller-owned arrays.
#include <cmath>
#include <cstdint>

#include "qvdsp1.h"

namespace {

// Values this small are flushed to 0 so denormals never enter the recursions.
constexpr double kFlushThreshold = 1e-10;

double Flushed(double v) {
  return std::fabs(v) < kFlushThreshold ? 0.0 : v;
}

double SectionStep(QvIirSection& sec, double x) {
  sec.w0 = Flushed(sec.w0);
  sec.w1 = Flushed(sec.w1);
  sec.w2 = Flushed(sec.w2);
  sec.w2 = sec.w1;
  sec.w1 = sec.w0;
  sec.w0 = x - sec.a1 * sec.w1 - sec.a2 * sec.w2;
  return sec.b0 * sec.w0 + sec.b1 * sec.w1 + sec.b2 * sec.w2;
}

// Sections are numbered from 1: record 0 of the array is never touched.
void RunCascade(const double* input, double* output, int32_t last, QvIirSection* sections,
                int32_t nSections) {
  for (int32_t i = 0; i <= last; ++i) {
    double v = input[i];
    for (int32_t k = 1; k <= nSections; ++k) v = SectionStep(sections[k], v);
    output[i] = v;
  }
}

void ClearStates(QvIirSection* sections, int32_t nSections) {
  for (int32_t k = 1; k <= nSections; ++k) {
    sections[k].w0 = 0.0;
    sections[k].w1 = 0.0;
    sections[k].w2 = 0.0;
  }
}

double Interpolated(const double* x, int32_t index, double fraction) {
  return x[index] + (x[index + 1] - x[index]) * fraction;
}

}  // namespace

extern "C" {

QVDSP_API void QVDSP_CALL FIRResponse(const double* input, int32_t count,
                                      const double* coefficients, double* delay, int32_t taps,
                                      double* output, int32_t outputCapacity) {
  // Without a delay line there is nowhere to store a sample.
  if (taps < 1) return;
  int32_t p = 0;
  for (int32_t i = 0; i < count; ++i) {
    delay[p] = input[i];
    double sum = 0.0;
    int32_t read = p;
    for (int32_t k = 0; k < taps; ++k) {
      sum += coefficients[k] * delay[read];
      read = read == 0 ? taps - 1 : read - 1;
    }
    if (i >= outputCapacity) return;
    output[i] = sum;
    p = p == taps - 1 ? 0 : p + 1;
  }
}

QVDSP_API void QVDSP_CALL Filt_IIRResponse(const double* input, double* output, int32_t last,
                                           QvIirSection* sections, int32_t nSections) {
  ClearStates(sections, nSections);
  RunCascade(input, output, last, sections, nSections);
}

QVDSP_API void QVDSP_CALL Filt_IIRResponse_Region(const double* input, double* output,
                                                  int32_t first, int32_t last,
                                                  QvIirSection* sections, int32_t nSections) {
  ClearStates(sections, nSections);
  RunCascade(input + first, output, last, sections, nSections);
}

QVDSP_API void QVDSP_CALL Filt_IIRRespNoInit(const double* input, double* output, int32_t last,
                                             QvIirSection* sections, int32_t nSections) {
  RunCascade(input, output, last, sections, nSections);
}

QVDSP_API int32_t QVDSP_CALL proc_CalcRMS(const double* samples, int32_t last, double start,
                                          double end, double* acRms, double* mean) {
  // Written so that a NaN bound fails as well.
  if (!(start >= 0) || !(end <= last) || !(end >= start)) return 0;
  const double count = std::trunc(end - start);
  if (count == 0) return 0;
  const int32_t i0 = static_cast<int32_t>(start);
  const double f0 = start - i0;
  const double a = (1 - f0) * Interpolated(samples, i0, f0);
  double sum = a;
  double squares = a * a;
  const int32_t i1 = static_cast<int32_t>(end);
  for (int32_t k = i0 + 1; k <= i1; ++k) {
    sum += samples[k];
    squares += samples[k] * samples[k];
  }
  if (i1 < last) {
    const double f1 = end - i1;
    const double b = f1 * Interpolated(samples, i1, f1);
    sum += b;
    squares += b * b;
  }
  const double variance = squares / count - sum * sum / (count * count);
  *acRms = variance > 0 ? std::sqrt(variance) : 0.0;
  *mean = sum / count;
  return -1;
}

QVDSP_API void QVDSP_CALL SingleLevelMeter(const double* input, double* output, double alpha,
                                           double* state, int32_t last) {
  for (int32_t i = 0; i <= last; ++i) {
    const double m = Flushed(alpha * *state + (1 - alpha) * (input[i] * input[i]));
    output[i] = m;
    *state = m;
  }
}

QVDSP_API void QVDSP_CALL DoubleLevelMeter(const double* input, double* output, double alpha,
                                           int32_t last) {
  double s1 = 0.0;
  double s2 = 0.0;
  for (int32_t i = 0; i <= last; ++i) {
    s1 = alpha * s1 + (1 - alpha) * (input[i] * input[i]);
    s2 = alpha * s2 + (1 - alpha) * s1;
    s2 = Flushed(s2);
    s1 = Flushed(s1);
    output[i] = s2 > 0 ? std::sqrt(s2) : 0.0;
  }
}

}  // extern "C"
