// Application programs on disk: the program digits of an Extended Tektronix hexadecimal object
// file (".x") and the date text stored with them.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace qv {

// The data digits of every record, joined in file order. A record is "%", two digits of length
// LL, type and checksum, one decimal digit N, N address digits and LL - 6 - N data digits; types
// and checksums are not examined, and a record too short or cut off by the end is skipped.
std::string ExtractProgramDigits(std::string_view objectText);

// "d mmm yyyy, hh:mm:ss": day without a leading zero, English month abbreviation, 24-hour clock.
std::string FormatAppFileDate(const std::tm& time);

}  // namespace qv
