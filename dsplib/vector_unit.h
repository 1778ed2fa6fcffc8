/* Which form of the kernels runs: the wide-vector form where the processor has AVX2 and the
 * system lets programs use it, the plain form everywhere else. Both give the same bits: the
 * wide form performs the same operations in the same order, lane by lane. */
#ifndef QVDSP1_VECTOR_UNIT_H
#define QVDSP1_VECTOR_UNIT_H

#if defined(__x86_64__) && defined(__GNUC__)
#define QVDSP_HAS_AVX2_FORM 1
#define QVDSP_AVX2 __attribute__((target("avx2")))
#else
#define QVDSP_HAS_AVX2_FORM 0
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Nonzero when the AVX2 form may run; decided once, when the library is loaded. glibc's view of the
 * processor is used where there is one, so GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2 selects the plain
 * form (as the tests do). */
int QvdspUseAvx2(void);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
namespace qvdsp {

inline bool UseAvx2() {
  return QvdspUseAvx2() != 0;
}

}  // namespace qvdsp
#endif

#endif /* QVDSP1_VECTOR_UNIT_H */
