/* QvDsp1: data-conversion and signal-processing routines with a plain C interface.
 *
 * Every routine is exported under its undecorated name and may be bound by name at run time
 * (dlopen "libqvdsp1.so" + dlsym). Buffers belong to the caller and are never checked,
 * allocated or freed by the library. Booleans handed back are -1 (true) and 0 (false) unless a
 * routine says otherwise. "last" arguments are the index of the last sample (indexes 0 ... last).
 */
#ifndef QVDSP1_H
#define QVDSP1_H

#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define QVDSP_CALL __stdcall
#else
#define QVDSP_CALL
#endif

#if defined(_WIN32)
#if defined(QVDSP1_BUILDING)
#define QVDSP_API __declspec(dllexport)
#else
#define QVDSP_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define QVDSP_API __attribute__((visibility("default")))
#else
#define QVDSP_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* One section of an IIR cascade (direct form II); a cascade's sections are numbered from 1,
 * the record at position 0 of the array is never read or written. */
typedef struct QvIirSection {
  double a1, a2;     /* feedback, applied to w1 and w2 */
  double b0, b1, b2; /* feed-forward, applied to w0, w1 and w2 */
  double w0, w1, w2; /* state, newest first */
} QvIirSection;

/* Library entry: does nothing and returns 1 for every reason (windows.h declares its own). */
#if !defined(_WIN32)
QVDSP_API int32_t QVDSP_CALL DllMain(void* module, uint32_t reason, void* reserved);
#endif

/* Hexadecimal text and bytes. Digits are '0'-'9' and upper-case 'A'-'F'; any other character
 * counts as 0. */
QVDSP_API uint8_t QVDSP_CALL cHexByte(const char* text, int32_t pos);
QVDSP_API void QVDSP_CALL cStringByte(const char* text, uint8_t* bytes, int32_t start,
                                      int32_t count);
QVDSP_API void QVDSP_CALL cByteString(const uint8_t* bytes, int32_t count, char* text);
QVDSP_API void QVDSP_CALL cStringXform(char* text, int32_t len);
QVDSP_API void QVDSP_CALL cStringReform(char* text, int32_t len);
QVDSP_API void QVDSP_CALL CopyData(const uint8_t* source, uint8_t* destination, int32_t len);

/* Packing: cByteWord is little-endian, the Get/Put routines big-endian. */
QVDSP_API int32_t QVDSP_CALL cByteWord(const uint8_t* bytes, int32_t pos);
QVDSP_API int32_t QVDSP_CALL GetLong(const uint8_t* bytes, int32_t pos);
QVDSP_API int16_t QVDSP_CALL GetShort(const uint8_t* bytes, int32_t pos);
QVDSP_API float QVDSP_CALL GetFloat(const uint8_t* bytes, int32_t pos);
QVDSP_API float QVDSP_CALL GetC31(const uint8_t* bytes, int32_t pos);
QVDSP_API void QVDSP_CALL PutLong(int32_t value, uint8_t* bytes, int32_t pos);
QVDSP_API void QVDSP_CALL PutShort(int16_t value, uint8_t* bytes, int32_t pos);
QVDSP_API void QVDSP_CALL PutFloat(float value, uint8_t* bytes, int32_t pos);
QVDSP_API void QVDSP_CALL PutC31(float value, uint8_t* bytes, int32_t pos);

/* IEEE 754 single <-> TMS320C3x single-precision word. */
QVDSP_API int32_t QVDSP_CALL cIeeeToC31(float value);
QVDSP_API int32_t QVDSP_CALL ConvIEEEtoC31(float value);
QVDSP_API float QVDSP_CALL cC31ToIeee(int32_t word);
QVDSP_API float QVDSP_CALL ConvC31toIEEE(int32_t word);

/* 32-bit bit operations; shift counts are taken modulo 32, bSR32 shifts arithmetically. */
QVDSP_API int32_t QVDSP_CALL bAND32(int32_t a, int32_t b);
QVDSP_API int32_t QVDSP_CALL bOR32(int32_t a, int32_t b);
QVDSP_API int32_t QVDSP_CALL bXOR32(int32_t a, int32_t b);
QVDSP_API int32_t QVDSP_CALL bNOT32(int32_t a);
QVDSP_API int32_t QVDSP_CALL bSR32(int32_t a, int32_t n);
QVDSP_API int32_t QVDSP_CALL bSL32(int32_t a, int32_t n);

/* Spectra (not reentrant: static tables and work arrays). FFT_Mag returns 1 or 0; FFT_Real -1
 * or 0. Window types of FFT_Real: 1 Blackman, 2 Hann, 3 Hamming, 4 four-term, 5 rectangular,
 * 6 flat top. outputKind: 1 magnitude, 2 nothing written, other: complex. */
QVDSP_API int32_t QVDSP_CALL FFT_Mag(int32_t m, double* data);
QVDSP_API int32_t QVDSP_CALL FFT_Real(int32_t m, int32_t blocks, const double* input,
                                      int32_t inStart, int32_t inStride, int32_t windowType,
                                      int32_t windowLength, double* output, int32_t outStart,
                                      int32_t outStride, int32_t outputKind);

/* Filters and level meters (reentrant; all state lives in the caller's memory). */
QVDSP_API void QVDSP_CALL FIRResponse(const double* input, int32_t count,
                                      const double* coefficients, double* delay, int32_t taps,
                                      double* output, int32_t outputCapacity);
QVDSP_API void QVDSP_CALL Filt_IIRResponse(const double* input, double* output, int32_t last,
                                           QvIirSection* sections, int32_t nSections);
QVDSP_API void QVDSP_CALL Filt_IIRResponse_Region(const double* input, double* output,
                                                  int32_t first, int32_t last,
                                                  QvIirSection* sections, int32_t nSections);
QVDSP_API void QVDSP_CALL Filt_IIRRespNoInit(const double* input, double* output, int32_t last,
                                             QvIirSection* sections, int32_t nSections);
QVDSP_API int32_t QVDSP_CALL proc_CalcRMS(const double* samples, int32_t last, double start,
                                          double end, double* acRms, double* mean);
QVDSP_API void QVDSP_CALL SingleLevelMeter(const double* input, double* output, double alpha,
                                           double* state, int32_t last);
QVDSP_API void QVDSP_CALL DoubleLevelMeter(const double* input, double* output, double alpha,
                                           int32_t last);

/* Sample-rate conversion (the SR_ pair shares a static table: not reentrant) and FSK. */
QVDSP_API int32_t QVDSP_CALL SR_Convert_Setup(int32_t r, int32_t taps, int32_t windowType);
QVDSP_API int32_t QVDSP_CALL SR_Convert_Perform(double inputRate, int32_t n, const double* input,
                                                double outputRate, int32_t* outputCount,
                                                double* output);
QVDSP_API double QVDSP_CALL CalcLagrangeInterp(const double* samples, int32_t last, double t);
QVDSP_API int32_t QVDSP_CALL ConvertSampleRate(const double* samples, int32_t last,
                                               double inputRate, double outputRate, double* output,
                                               int32_t m);
QVDSP_API void QVDSP_CALL FSKDemod(const double* input, double* output, double a, double b,
                                   int32_t last);

#ifdef __cplusplus
}
#endif

#endif /* QVDSP1_H */
