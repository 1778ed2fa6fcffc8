// Analysis windows shared by the spectrum and the resampling table.
#ifndef QVDSP1_WINDOW_FUNCTIONS_H
#define QVDSP1_WINDOW_FUNCTIONS_H

#include <cmath>

namespace qvdsp {

enum class Window { Blackman, Hann, Hamming, FourTerm, Rectangular, FlatTop };

// Factor at x = i / (length - 1). The constants are the decimal values the instruments' results
// were made with; full-precision ones would move every result in its last digits.
inline double WindowFactor(Window window, double x) {
  constexpr double kTwoPi = 6.2831853;
  constexpr double kFourPi = 12.566371;
  constexpr double kSixPi = 18.849556;
  switch (window) {
    case Window::Blackman:
      return 0.42 - 0.5 * std::cos(kTwoPi * x) + 0.08 * std::cos(kFourPi * x);
    case Window::Hann:
      return 0.5 - 0.5 * std::cos(kTwoPi * x);
    case Window::Hamming:
      return 0.54 - 0.46 * std::cos(kTwoPi * x);
    case Window::FourTerm:
      return 0.3635819 - 0.4891775 * std::cos(kTwoPi * x) + 0.1365995 * std::cos(kFourPi * x) +
             0.0106411 * std::cos(kSixPi * x);
    case Window::Rectangular:
      return 1.0;
    case Window::FlatTop:
      return 0.2810639 - 0.5208972 * std::cos(kTwoPi * x) + 0.1980399 * std::cos(2 * kTwoPi * x);
  }
  return 1.0;
}

}  // namespace qvdsp

#endif  // QVDSP1_WINDOW_FUNCTIONS_H
