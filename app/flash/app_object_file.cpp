/*
 * Pulls the program digits out of an object file's text by scanning for record marks, and formats
 * the texts that go with such a file. ExtractProgramDigits works in one forward pass and gives
 * nothing at all once the size limit would be passed, for which ProgramTooLargeText supplies the
 * reason.
 */
#include "app_object_file.h"

#include <cstdio>

namespace qv {
namespace {

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::optional<std::string> ExtractProgramDigits(std::string_view objectText) {
  std::string digits;
  size_t p = objectText.find('%');
  while (p != std::string_view::npos) {
    // Offsets from the "%": 1-2 length, 3 type, 4-5 checksum, 6 address digit count.
    size_t next = p + 1;
    // The digit count at offset 6 must exist before the header is read.
    if (p + 6 < objectText.size()) {
      int hi = HexDigitValue(objectText[p + 1]);
      int lo = HexDigitValue(objectText[p + 2]);
      char n = objectText[p + 6];
      if (hi >= 0 && lo >= 0 && n >= '0' && n <= '9') {
        int64_t addressDigits = n - '0';
        // Length "0E" is 14; with 2 address digits, 14 - 6 - 2 = 6 data digits remain, starting at
        // p + 9.
        int64_t dataDigits = hi * 16 + lo - 6 - addressDigits;
        size_t start = p + 7 + static_cast<size_t>(addressDigits);
        next = start;
        if (dataDigits >= 0 && start + static_cast<size_t>(dataDigits) <= objectText.size()) {
          // The digits so far never exceed the limit, so this subtraction cannot wrap.
          if (static_cast<size_t>(dataDigits) > kMaxProgramDigits - digits.size()) {
            return std::nullopt;
          }
          digits.append(objectText.substr(start, static_cast<size_t>(dataDigits)));
        }
      }
    }
    p = next < objectText.size() ? objectText.find('%', next) : std::string_view::npos;
  }
  return digits;
}

std::string ProgramTooLargeText() {
  return "The program is larger than a flash can hold (" + std::to_string(kMaxProgramDigits / 2) +
         " bytes)";
}

std::string FormatAppFileDate(const std::tm& time) {
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // A month outside 0 to 11 must not index the table.
  const char* month = (time.tm_mon >= 0 && time.tm_mon < 12) ? kMonths[time.tm_mon] : "???";
  char text[64];
  std::snprintf(text, sizeof text, "%d %s %d, %02d:%02d:%02d", time.tm_mday, month,
                time.tm_year + 1900, time.tm_hour, time.tm_min, time.tm_sec);
  return text;
}

}  // namespace qv
