// bench_dsplib [--repeats=N] [--batch-ms=MS] [FILTER]: the library against its peers, side by
// side in one process on the same data. Times are per call; the ratio is ours / peer.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_cases.h"

int main(int argc, char** argv) {
  qvdsp_bench::Settings settings;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--repeats=", 0) == 0) {
      settings.repeats = std::max(1, std::atoi(arg.c_str() + 10));
    } else if (arg.rfind("--batch-ms=", 0) == 0) {
      settings.batchSeconds = std::atof(arg.c_str() + 11) / 1000;
    } else if (arg.rfind("--", 0) == 0) {
      std::fprintf(stderr, "usage: bench_dsplib [--repeats=N] [--batch-ms=MS] [FILTER]\n");
      return 2;
    } else {
      settings.filter = arg;
    }
  }
  qvdsp_bench::PrintHeader();
  qvdsp_bench::FftCases(settings);
  qvdsp_bench::FilterCases(settings);
  qvdsp_bench::ResampleCases(settings);
  return 0;
}
