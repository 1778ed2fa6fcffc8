// Inputs shared by the library's tests.
#pragma once

#include <random>
#include <vector>

namespace qvdsp_test {

// A value no routine computes: outputs that must stay untouched are filled with it.
constexpr double kSentinel = -12345.0;

// n samples of unit normal noise, the same for the same seed.
inline std::vector<double> Noise(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::normal_distribution<double> dist;
  std::vector<double> x(n);
  for (double& v : x) v = dist(gen);
  return x;
}

}  // namespace qvdsp_test
