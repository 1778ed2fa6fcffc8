// Application programs on disk: the program digits of an Extended Tektronix hexadecimal object
// file (".x") and the date text stored with them.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "flash_layout.h"

namespace qv {

// Object files carry addresses, checksums and other records besides the program digits; a larger
// file is refused unread.
inline constexpr uint64_t kMaxObjectFileBytes = 16u << 20;

// The most program digits an application file can hold: two a byte of the flash's file area.
inline constexpr size_t kMaxProgramDigits = 2 * static_cast<size_t>(flash::kFileAreaBytes);

// The data digits of every record, joined in file order. A record is "%", two digits of length
// LL, type and checksum, one decimal digit N, N address digits and LL - 6 - N data digits; types
// and checksums are not examined, and a record too short or cut off by the end is skipped.
// Records overlap (the search goes on inside a record's data), so a small text can name far more
// digits than it holds: none when they would pass kMaxProgramDigits.
std::optional<std::string> ExtractProgramDigits(std::string_view objectText);

// Why ExtractProgramDigits gave none, as the reason of a failed read.
std::string ProgramTooLargeText();

// "d mmm yyyy, hh:mm:ss": day without a leading zero, English month abbreviation, 24-hour clock.
std::string FormatAppFileDate(const std::tm& time);

}  // namespace qv
