/*
 * Converts Latin-1 bytes to UTF-8, appending to out without clearing it; the JSON writer escapes
 * what JSON requires and sends the remaining bytes through the same conversion.
 */
#include "utf8_text.h"

namespace qv {

void AppendLatin1AsUtf8(unsigned char c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else {
    // Two bytes hold the upper 2 and lower 6 bits: 0xE9 becomes 0xC3 0xA9.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void AppendJsonString(std::string_view latin1, std::string& out) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char c : latin1) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\b':
        out += "\\b";
        continue;
      case '\f':
        out += "\\f";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      default:
        break;
    }
    if (byte < 0x20) {
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      AppendLatin1AsUtf8(byte, out);
    }
  }
  out += '"';
}

}  // namespace qv
