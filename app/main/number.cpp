#include "number.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace qv {

double LeadingNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  size_t start = i;
  auto digits = [&] {
    size_t n = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++n;
    return n;
  };
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t mantissa = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return 0.0;
  size_t end = i;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() > 0) end = i;
  }
  std::string number(text.substr(start, end - start));
  // A number too large for a double stays a huge number of its sign, so that it is clamped
  // like any other value outside the 32-bit range instead of reading as 0.
  const double value = std::strtod(number.c_str(), nullptr);
  return std::clamp(value, std::numeric_limits<double>::lowest(),
                    std::numeric_limits<double>::max());
}

std::optional<int32_t> RoundToInt32(double value) {
  if (std::isnan(value)) return std::nullopt;
  double r = std::nearbyint(value);
  if (r < static_cast<double>(std::numeric_limits<int32_t>::min()) ||
      r > static_cast<double>(std::numeric_limits<int32_t>::max())) {
    return std::nullopt;
  }
  return static_cast<int32_t>(r);
}

int32_t ClampToInt32(double value) {
  if (std::isnan(value)) return 0;
  if (auto r = RoundToInt32(value)) return *r;
  return value < 0 ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
}

int32_t LeadingInt32(std::string_view text) {
  return ClampToInt32(LeadingNumber(text));
}

}  // namespace qv
