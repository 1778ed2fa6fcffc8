// The leading-number rule used for every numeric value the system reads from text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace qv {

// The number a value begins with: leading blanks skipped, then an optional sign, digits, a
// decimal point and an exponent, up to the first character that cannot continue the number.
// A value that does not begin with a number is 0; one beyond a double's range is the largest
// double of its sign.
double LeadingNumber(std::string_view text);
// Length of the decimal number text begins with (sign, digits, point, exponent with digits);
// 0 when it does not begin with one.
size_t NumberLength(std::string_view text);
// The value of a decimal number as NumberLength delimits it, whatever the process locale;
// infinity of its sign beyond a double's range, 0 below it.
double DecimalValue(std::string_view number);

// Rounds half to even, as the system's integer conversions do; nullopt outside the 32-bit range.
std::optional<int32_t> RoundToInt32(double value);
// Same rounding, but values outside the range are clamped to it (NaN gives 0).
int32_t ClampToInt32(double value);
// LeadingNumber rounded and clamped: the common "number read from the start of the value".
int32_t LeadingInt32(std::string_view text);

// A text that reads as a number as a whole, surrounding spaces allowed; none for anything else,
// including a value too large for a double.
std::optional<double> WholeNumber(std::string_view text);
// WholeNumber rounded to 32 bits; a value outside the range counts as no number.
std::optional<int32_t> WholeInt32(std::string_view text);

}  // namespace qv
