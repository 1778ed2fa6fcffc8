/* C, because glibc's header of processor features is a C header. */
#include "vector_unit.h"

#if QVDSP_HAS_AVX2_FORM && defined(__has_include)
#if __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>
#define QVDSP_GLIBC_CPU_FEATURES 1
#endif
#endif

static int DetectAvx2(void) {
#if defined(QVDSP_GLIBC_CPU_FEATURES)
  return CPU_FEATURE_ACTIVE(AVX2);
#elif QVDSP_HAS_AVX2_FORM
  return __builtin_cpu_supports("avx2");
#else
  return 0;
#endif
}

static int useAvx2;

/* Decided when the library is loaded, before any export can run. */
__attribute__((constructor)) static void DecideVectorUnit(void) {
  useAvx2 = DetectAvx2();
}

int QvdspUseAvx2(void) {
  return useAvx2;
}
