// Text from files, archives and instruments as qvtool shows it on a terminal: control characters
// escaped, so that a name or a value cannot move the cursor, clear the screen or retitle the
// window. JSON output escapes them by itself.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace qv::cli {

// "\r", "\n" and "\t" as such, other C0 and C1 control characters and DEL as "\x" + two
// hexadecimal digits (8-bit text is Latin-1, where 0x80 to 0x9F are controls); the rest as it is.
// AppendShown adds the shown text to another.
inline void AppendShown(std::string& shown, std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\r') {
      shown += "\\r";
    } else if (c == '\n') {
      shown += "\\n";
    } else if (c == '\t') {
      shown += "\\t";
    } else if (byte < 0x20 || byte == 0x7F || (byte >= 0x80 && byte <= 0x9F)) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      shown += escaped;
    } else {
      shown += c;
    }
  }
}

inline std::string Shown(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  AppendShown(shown, text);
  return shown;
}

// A text of lines ended by CR LF: each line shown on a line of its own, ended by "\n".
inline std::string ShownLines(std::string_view text) {
  std::string shown;
  while (!text.empty()) {
    const size_t end = text.find("\r\n");
    shown += Shown(text.substr(0, end)) + '\n';
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 2);
  }
  return shown;
}

}  // namespace qv::cli
