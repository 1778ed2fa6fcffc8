/*
 * Answers whether the AVX2 kernels may run by probing the processor on the first call and keeping
 * that answer for the rest of the process.
 */
#include "vector_unit.h"

#if QVDSP_HAS_AVX2_FORM && defined(__has_include)
#if __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>
#define QVDSP_GLIBC_CPU_FEATURES 1
#endif
#endif

namespace qvdsp {
namespace {

bool DetectAvx2() {
#if defined(QVDSP_GLIBC_CPU_FEATURES)
  return CPU_FEATURE_ACTIVE(AVX2);
#elif QVDSP_HAS_AVX2_FORM
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

}  // namespace

bool UseAvx2() {
  static const bool use = DetectAvx2();
  return use;
}

}  // namespace qvdsp
