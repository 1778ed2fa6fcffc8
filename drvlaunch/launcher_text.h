// The launcher's text type: wide on Windows (the system's own character type there), the
// platform's 8-bit text elsewhere.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace drvlaunch {

#ifdef _WIN32
using Char = wchar_t;
#define DL_TEXT(s) L##s
#else
using Char = char;
#define DL_TEXT(s) s
#endif

using Text = std::basic_string<Char>;
using TextView = std::basic_string_view<Char>;

// "0x" and the value in upper-case hexadecimal, as printf's "0x%X" writes it.
Text HexCode(std::uint32_t value);

}  // namespace drvlaunch
