// FIR and IIR filter responses and level measurement over caller-owned arrays.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "qvdsp1.h"
#include "vector_unit.h"

#if QVDSP_HAS_AVX2_FORM
#include <immintrin.h>
#endif

namespace {

// Values this small are flushed to 0 so denormals never enter the recursions.
constexpr double kFlushThreshold = 1e-10;

double Flushed(double v) {
  return std::fabs(v) < kFlushThreshold ? 0.0 : v;
}

// One section of a cascade held in registers over a run of samples. The plain step flushes all
// three states before shifting them; the oldest is dropped unflushed, and after the first step
// the middle one is already a flushed value, so only the newest needs flushing per sample.
struct LiveSection {
  double a1, a2, b0, b1, b2;
  double w0;  // newest, not yet flushed
  double w1;  // flushed
  double w2;  // flushed

  void Load(const QvIirSection& sec) {
    a1 = sec.a1, a2 = sec.a2, b0 = sec.b0, b1 = sec.b1, b2 = sec.b2;
    w0 = sec.w0;
    w1 = Flushed(sec.w1);
    w2 = sec.w2;
  }

  void Store(QvIirSection& sec) const {
    sec.w0 = w0;
    sec.w1 = w1;
    sec.w2 = w2;
  }

  double Step(double x) {
    w2 = w1;
    w1 = Flushed(w0);
    w0 = x - a1 * w1 - a2 * w2;
    return b0 * w0 + b1 * w1 + b2 * w2;
  }
};

// kCount sections (from `first`) over samples 0 ... count - 1 (at least one). The sections work
// skewed: in step t, section g takes sample t - g, handed on by section g - 1 in step t - 1. So
// the sections of one step are independent of each other and their recursions overlap.
template <int kCount>
void RunSections(const double* input, double* output, int32_t count, QvIirSection* first) {
  LiveSection live[kCount];
  for (int g = 0; g < kCount; ++g) live[g].Load(first[g]);
  double handed[kCount] = {};  // handed[g]: the value section g takes next
  // Section g runs sample t - g when it is in 0 ... count - 1; the last section first, so that
  // each takes what its predecessor handed on in the step before.
  const auto step = [&](int32_t t) {
    for (int g = kCount - 1; g >= 0; --g) {
      const int32_t i = t - g;
      if (i < 0 || i >= count) continue;
      const double y = live[g].Step(g == 0 ? input[i] : handed[g]);
      if (g == kCount - 1) {
        output[i] = y;
      } else {
        handed[g + 1] = y;
      }
    }
  };
  const int32_t steady = std::min(kCount - 1, count);
  int32_t t = 0;
  for (; t < steady; ++t) step(t);
  for (; t < count; ++t) {
    if constexpr (kCount == 1) {
      output[t] = live[0].Step(input[t]);
    } else {
      output[t - (kCount - 1)] = live[kCount - 1].Step(handed[kCount - 1]);
      for (int g = kCount - 2; g >= 1; --g) handed[g + 1] = live[g].Step(handed[g]);
      handed[1] = live[0].Step(input[t]);
    }
  }
  for (; t < count + kCount - 1; ++t) step(t);
  for (int g = 0; g < kCount; ++g) live[g].Store(first[g]);
}

// Sections whose states stay in registers at once; enough independent recursions to keep the
// processor busy while each waits for its previous sample.
constexpr int32_t kSectionsPerPass = 4;

#if QVDSP_HAS_AVX2_FORM
// Up to four sections, one per lane, skewed by kLag samples: in step t lane g takes sample
// t - kLag g, which lane g - 1 finished kLag steps before. Each lane does what Step does; the
// lag lets the next step start before this one's outputs are known.
struct SectionLanesAvx2 {
  static constexpr int32_t kLanes = 4;
  static constexpr int32_t kLag = 2;
  __m256d a1, a2, b0, b1, b2;
  __m256d w0, w1, w2;
  __m256d a1Zero;  // a1 * 0, what a1 * w1 is when w1 was flushed

  // Lane 0 takes the input; lane g what lane g - 1 gave kLag steps before.
  QVDSP_AVX2 static __m256d Handed(__m256d before, double in) {
    const __m256d low = _mm256_permute2f128_pd(before, _mm256_set1_pd(in), 0x02);
    return _mm256_shuffle_pd(low, before, 0x4);
  }

  // a1 * w1 is taken from a1 * w0 and a1 * 0 by the flush test, which runs alongside the
  // multiplication instead of before it; the product is the same.
  QVDSP_AVX2 __m256d Step(__m256d x) {
    const __m256d magnitude = _mm256_andnot_pd(_mm256_set1_pd(-0.0), w0);
    const __m256d tiny = _mm256_cmp_pd(magnitude, _mm256_set1_pd(kFlushThreshold), _CMP_LT_OQ);
    const __m256d a1w1 = _mm256_blendv_pd(a1 * w0, a1Zero, tiny);
    w2 = w1;
    w1 = _mm256_andnot_pd(tiny, w0);
    w0 = x - a1w1 - a2 * w2;
    return b0 * w0 + b1 * w1 + b2 * w2;
  }
};

QVDSP_AVX2 inline double Lane(__m256d v, int32_t lane) {
  alignas(32) double values[SectionLanesAvx2::kLanes];
  _mm256_store_pd(values, v);
  return values[lane];
}

// Sections first[0 ... used - 1] (used 1 ... 4) over samples 0 ... count - 1 (at least one).
QVDSP_AVX2 void RunSectionLanesAvx2(const double* input, double* output, int32_t count,
                                    QvIirSection* first, int32_t used) {
  constexpr int32_t kLanes = SectionLanesAvx2::kLanes;
  constexpr int32_t kLag = SectionLanesAvx2::kLag;
  alignas(32) double v[8][kLanes] = {};
  for (int32_t g = 0; g < used; ++g) {
    const QvIirSection& s = first[g];
    const double fields[8] = {s.a1, s.a2, s.b0, s.b1, s.b2, s.w0, Flushed(s.w1), s.w2};
    for (int f = 0; f < 8; ++f) v[f][g] = fields[f];
  }
  // Locals, not memory the outputs could alias, so the states stay in registers.
  SectionLanesAvx2 lanes = {
      _mm256_load_pd(v[0]), _mm256_load_pd(v[1]), _mm256_load_pd(v[2]),
      _mm256_load_pd(v[3]), _mm256_load_pd(v[4]), _mm256_load_pd(v[5]),
      _mm256_load_pd(v[6]), _mm256_load_pd(v[7]), _mm256_load_pd(v[0]) * _mm256_setzero_pd()};
  const int32_t delay = kLag * (used - 1);  // the step in which the last lane takes sample 0
  __m256d y[kLag] = {_mm256_setzero_pd(), _mm256_setzero_pd()};
  // A step in which some lanes have no sample yet or no more: their states stay as they were.
  const auto masked = [&](int32_t t) QVDSP_AVX2 {
    alignas(32) double active[kLanes];
    for (int32_t g = 0; g < kLanes; ++g) {
      const int32_t i = t - kLag * g;
      active[g] = g < used && i >= 0 && i < count ? -1.0 : 0.0;
    }
    const __m256d mask = _mm256_load_pd(active);
    const SectionLanesAvx2 before = lanes;
    __m256d& out = y[t % kLag];
    out = lanes.Step(SectionLanesAvx2::Handed(out, t < count ? input[t] : 0.0));
    lanes.w0 = _mm256_blendv_pd(before.w0, lanes.w0, mask);
    lanes.w1 = _mm256_blendv_pd(before.w1, lanes.w1, mask);
    lanes.w2 = _mm256_blendv_pd(before.w2, lanes.w2, mask);
    const int32_t i = t - delay;
    if (i >= 0 && i < count) output[i] = Lane(out, used - 1);
  };
  int32_t t = 0;
  for (; t < delay; ++t) masked(t);
  for (; t + kLag <= count; t += kLag) {
    for (int32_t d = 0; d < kLag; ++d) {
      y[d] = lanes.Step(SectionLanesAvx2::Handed(y[d], input[t + d]));
      output[t + d - delay] = Lane(y[d], used - 1);
    }
  }
  for (; t < count + delay; ++t) masked(t);
  _mm256_store_pd(v[5], lanes.w0), _mm256_store_pd(v[6], lanes.w1);
  _mm256_store_pd(v[7], lanes.w2);
  for (int32_t g = 0; g < used; ++g) {
    first[g].w0 = v[5][g];
    first[g].w1 = v[6][g];
    first[g].w2 = v[7][g];
  }
}
#endif

bool Overlap(const void* a, std::size_t aBytes, const void* b, std::size_t bBytes) {
  const auto x = reinterpret_cast<std::uintptr_t>(a);
  const auto y = reinterpret_cast<std::uintptr_t>(b);
  return x < y + bBytes && y < x + aBytes;
}

// Sections are numbered from 1: record 0 of the array is never touched. A cascade longer than
// one pass runs pass by pass over the whole block, each pass reading what the previous one
// wrote; each sample still meets the sections in order, with the same operations. That holds
// when the output is the input itself or apart from it; an output that overlaps the input
// shifted takes the sections sample by sample, as the plain form feeds outputs back in.
void RunCascade(const double* input, double* output, int32_t last, QvIirSection* sections,
                int32_t nSections) {
  const int32_t count = last + 1;
  if (count <= 0) return;
  if (nSections <= 0) {
    for (int32_t i = 0; i < count; ++i) output[i] = input[i];
    return;
  }
  const std::size_t bytes = sizeof(double) * static_cast<std::size_t>(count);
  if (input != output && Overlap(input, bytes, output, bytes)) {
    for (int32_t i = 0; i < count; ++i) {
      double v = input[i];
      for (int32_t k = 1; k <= nSections; ++k) {
        LiveSection live;
        live.Load(sections[k]);
        v = live.Step(v);
        live.Store(sections[k]);
      }
      output[i] = v;
    }
    return;
  }
  const double* from = input;
#if QVDSP_HAS_AVX2_FORM
  if (qvdsp::UseAvx2()) {
    for (int32_t k = 1; k <= nSections; k += SectionLanesAvx2::kLanes) {
      const int32_t used = std::min(SectionLanesAvx2::kLanes, nSections - k + 1);
      RunSectionLanesAvx2(from, output, count, sections + k, used);
      from = output;
    }
    return;
  }
#endif
  // Passes of equal size: a short last pass would leave its recursions waiting on each other.
  const int32_t passes = (nSections + kSectionsPerPass - 1) / kSectionsPerPass;
  for (int32_t pass = 0, k = 1; pass < passes; ++pass) {
    const int32_t size = nSections / passes + (pass < nSections % passes ? 1 : 0);
    switch (size) {
      case 1:
        RunSections<1>(from, output, count, sections + k);
        break;
      case 2:
        RunSections<2>(from, output, count, sections + k);
        break;
      case 3:
        RunSections<3>(from, output, count, sections + k);
        break;
      default:
        RunSections<kSectionsPerPass>(from, output, count, sections + k);
        break;
    }
    k += size;
    from = output;
  }
}

void ClearStates(QvIirSection* sections, int32_t nSections) {
  for (int32_t k = 1; k <= nSections; ++k) {
    sections[k].w0 = 0.0;
    sections[k].w1 = 0.0;
    sections[k].w2 = 0.0;
  }
}

// The plain form, for buffers that overlap: every sample goes through the delay line.
void FirThroughDelayLine(const double* input, int32_t count, const double* coefficients,
                         double* delay, int32_t taps, double* output, int32_t outputCapacity) {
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

// Outputs from ... to - 1, whose samples all lie in the input (from >= taps - 1). Several
// outputs side by side, each its own sum in tap order.
void FirFromInputPlain(const double* input, const double* coefficients, int32_t taps, int32_t from,
                       int32_t to, double* output) {
  constexpr int kSide = 4;
  int32_t i = from;
  for (; i + kSide <= to; i += kSide) {
    double sum[kSide] = {};
    for (int32_t k = 0; k < taps; ++k) {
      for (int j = 0; j < kSide; ++j) sum[j] += coefficients[k] * input[i + j - k];
    }
    for (int j = 0; j < kSide; ++j) output[i + j] = sum[j];
  }
  for (; i < to; ++i) {
    double sum = 0.0;
    for (int32_t k = 0; k < taps; ++k) sum += coefficients[k] * input[i - k];
    output[i] = sum;
  }
}

#if QVDSP_HAS_AVX2_FORM
// Sixteen outputs at a time, then four; returns the first output left for the plain form.
QVDSP_AVX2 int32_t FirFromInputAvx2(const double* input, const double* coefficients, int32_t taps,
                                    int32_t from, int32_t to, double* output) {
  int32_t i = from;
  for (; i + 16 <= to; i += 16) {
    const double* x = input + i;
    __m256d s0 = _mm256_setzero_pd();
    __m256d s1 = s0, s2 = s0, s3 = s0;
    for (int32_t k = 0; k < taps; ++k) {
      const __m256d c = _mm256_set1_pd(coefficients[k]);
      s0 = s0 + c * _mm256_loadu_pd(x - k);
      s1 = s1 + c * _mm256_loadu_pd(x + 4 - k);
      s2 = s2 + c * _mm256_loadu_pd(x + 8 - k);
      s3 = s3 + c * _mm256_loadu_pd(x + 12 - k);
    }
    _mm256_storeu_pd(output + i, s0);
    _mm256_storeu_pd(output + i + 4, s1);
    _mm256_storeu_pd(output + i + 8, s2);
    _mm256_storeu_pd(output + i + 12, s3);
  }
  for (; i + 4 <= to; i += 4) {
    const double* x = input + i;
    __m256d s = _mm256_setzero_pd();
    for (int32_t k = 0; k < taps; ++k)
      s = s + _mm256_set1_pd(coefficients[k]) * _mm256_loadu_pd(x - k);
    _mm256_storeu_pd(output + i, s);
  }
  return i;
}
#endif

void FirFromInput(const double* input, const double* coefficients, int32_t taps, int32_t from,
                  int32_t to, double* output) {
#if QVDSP_HAS_AVX2_FORM
  if (qvdsp::UseAvx2()) from = FirFromInputAvx2(input, coefficients, taps, from, to, output);
#endif
  FirFromInputPlain(input, coefficients, taps, from, to, output);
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
  if (taps < 1 || count < 1) return;
  // The sample at index outputCapacity is stored but gives no output.
  const int32_t written = std::max(0, std::min(count, outputCapacity));
  const int32_t stored = std::min(count, written + 1);
  const std::size_t inBytes = sizeof(double) * static_cast<std::size_t>(count);
  const std::size_t outBytes = sizeof(double) * static_cast<std::size_t>(written);
  const std::size_t tapBytes = sizeof(double) * static_cast<std::size_t>(taps);
  if (Overlap(output, outBytes, input, inBytes) || Overlap(output, outBytes, delay, tapBytes) ||
      Overlap(output, outBytes, coefficients, tapBytes) ||
      Overlap(delay, tapBytes, input, inBytes) ||
      Overlap(delay, tapBytes, coefficients, tapBytes)) {
    FirThroughDelayLine(input, count, coefficients, delay, taps, output, outputCapacity);
    return;
  }
  // Output i sums coefficients[k] * (sample i - k) for k = 0 ... taps - 1, in that order. The
  // samples before this call's first one come from the delay line: sample -j at delay[taps - j].
  const int32_t head = std::min(written, taps - 1);
  for (int32_t i = 0; i < head; ++i) {
    double sum = 0.0;
    for (int32_t k = 0; k <= i; ++k) sum += coefficients[k] * input[i - k];
    for (int32_t k = i + 1; k < taps; ++k) sum += coefficients[k] * delay[taps + i - k];
    output[i] = sum;
  }
  FirFromInput(input, coefficients, taps, head, written, output);
  // The delay line as the plain form leaves it: sample i at i mod taps.
  for (int32_t i = std::max(0, stored - taps); i < stored; ++i) delay[i % taps] = input[i];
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
