/*
 * Turns system codes into hexadecimal text.
 */
#include "launcher_text.h"

namespace drvlaunch {

Text HexCode(std::uint32_t value) {
  static constexpr Char kDigits[] = DL_TEXT("0123456789ABCDEF");
  Text digits;
  // Runs once even for zero: 0 gives 0x0, 26 gives 0x1A.
  do {
    digits.insert(digits.begin(), kDigits[value % 16]);
    value /= 16;
  } while (value != 0);
  return DL_TEXT("0x") + digits;
}

}  // namespace drvlaunch
