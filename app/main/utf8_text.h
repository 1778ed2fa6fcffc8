// The system's 8-bit texts (Latin-1) written out as UTF-8: one character, and a JSON string.
#pragma once

#include <string>
#include <string_view>

namespace qv {

void AppendLatin1AsUtf8(unsigned char c, std::string& out);
// A JSON string of the text, quoted, with quotes, backslashes and control characters escaped as
// Qt's JSON writer escapes them.
void AppendJsonString(std::string_view latin1, std::string& out);

}  // namespace qv
