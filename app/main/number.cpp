#include "number.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "text.h"

namespace qv {
namespace {

size_t Digits(std::string_view text, size_t& i) {
  const size_t start = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  return i - start;
}

// The exponent's value, held within +-2^62: beyond that its size no longer matters, and adding
// the mantissa's digit count (never more than the text's length) cannot overflow.
int64_t SaturatedExponent(std::string_view exponent) {
  constexpr int64_t kLimit = int64_t{1} << 62;
  const bool negative = !exponent.empty() && exponent[0] == '-';
  size_t i = !exponent.empty() && (exponent[0] == '+' || negative) ? 1 : 0;
  int64_t value = 0;
  for (; i < exponent.size() && exponent[i] >= '0' && exponent[i] <= '9'; ++i) {
    value = value > kLimit / 10 ? kLimit : std::min(kLimit, value * 10 + (exponent[i] - '0'));
  }
  return negative ? -value : value;
}

// Whether a number that does not fit a double is huge rather than tiny: the position of its
// first significant digit, relative to the decimal point, plus its exponent.
bool Overflows(std::string_view number) {
  size_t i = (number[0] == '+' || number[0] == '-') ? 1 : 0;
  int64_t magnitude = 0;
  bool significant = false;
  bool afterPoint = false;
  for (; i < number.size() && number[i] != 'e' && number[i] != 'E'; ++i) {
    if (number[i] == '.') {
      if (significant) break;
      afterPoint = true;
      continue;
    }
    if (significant || number[i] != '0') {
      significant = true;
      ++magnitude;
    } else if (afterPoint) {
      --magnitude;  // a zero after the point, before the first significant digit
    }
  }
  const size_t e = number.find_first_of("eE");
  if (e != std::string_view::npos) magnitude += SaturatedExponent(number.substr(e + 1));
  return magnitude > 0;
}

}  // namespace

size_t NumberLength(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t mantissa = Digits(text, i);
  if (i < text.size() && text[i] == '.') {
    ++i;
    mantissa += Digits(text, i);
  }
  if (mantissa == 0) return 0;
  size_t end = i;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (Digits(text, i) > 0) end = i;
  }
  return end;
}

double DecimalValue(std::string_view number) {
  const bool negative = !number.empty() && number[0] == '-';
  std::string_view unsigned_ = number.substr(!number.empty() && (number[0] == '+' || negative));
  double value = 0;
  // from_chars ignores the process locale, which Qt sets from the environment: a decimal
  // comma locale must not turn "1.5" into 1.
  const auto result = std::from_chars(unsigned_.data(), unsigned_.data() + unsigned_.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    value = Overflows(unsigned_) ? std::numeric_limits<double>::infinity() : 0.0;
  }
  return negative ? -value : value;
}

double LeadingNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  const std::string_view rest = text.substr(i);
  const size_t length = NumberLength(rest);
  if (length == 0) return 0.0;
  // A number too large for a double stays a huge number of its sign, so that it is clamped
  // like any other value outside the 32-bit range instead of reading as 0.
  return std::clamp(DecimalValue(rest.substr(0, length)), std::numeric_limits<double>::lowest(),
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

std::optional<double> WholeNumber(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::nullopt;
  const std::string_view t = text.substr(first, text.find_last_not_of(' ') - first + 1);
  if (NumberLength(t) != t.size()) return std::nullopt;
  const double value = DecimalValue(t);
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<int32_t> WholeInt32(std::string_view text) {
  // Most values are a few plain digits: those are read without going through a double, which
  // gives the same value.
  const std::string_view t = TrimmedSpaces(text);
  const size_t sign = !t.empty() && (t[0] == '+' || t[0] == '-') ? 1 : 0;
  if (t.size() > sign && t.size() - sign <= 9) {
    int32_t digits = 0;
    size_t i = sign;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) digits = digits * 10 + (t[i] - '0');
    if (i == t.size()) return t[0] == '-' ? -digits : digits;
  }
  const auto value = WholeNumber(text);
  return value ? RoundToInt32(*value) : std::nullopt;
}

}  // namespace qv
