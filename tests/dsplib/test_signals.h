// Inputs shared by the library's tests.
#pragma once

#include <bit>
#include <cstdint>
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

// Index of the first value whose bits differ (sizes that differ: 0), or -1.
inline long FirstDifference(const double* a, const double* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (std::bit_cast<uint64_t>(a[i]) != std::bit_cast<uint64_t>(b[i])) return static_cast<long>(i);
  }
  return -1;
}

inline long FirstDifference(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return 0;
  return FirstDifference(a.data(), b.data(), a.size());
}

}  // namespace qvdsp_test
