// The benchmark's groups of cases, each comparing the library with a peer.
#pragma once

#include "side_by_side.h"

namespace qvdsp_bench {

// FFT_Real against FFTW.
void FftCases(const Settings& settings);
// The IIR cascade, the FIR filter and the resampler against their plain forms.
void FilterCases(const Settings& settings);
void ResampleCases(const Settings& settings);

}  // namespace qvdsp_bench
