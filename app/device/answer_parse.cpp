/*
 * Takes short texts apart without keeping any state, and writes a result only when the whole shape
 * fits.
 */
#include "answer_parse.h"

#include "text.h"

namespace qv {

bool EnclosedText(std::string_view answer, char open, char close, std::string& text) {
  const size_t a = answer.find(open);
  const size_t b = answer.find(close);
  if (a == std::string_view::npos || b == std::string_view::npos || b < a) return false;
  text = TrimSpaces(answer.substr(a + 1, b - a - 1));
  return true;
}

bool QuotedText(std::string_view answer, std::string& text) {
  // A single quote character is both first and last, so the size test is what refuses it.
  if (answer.size() < 2 || answer.front() != '"' || answer.back() != '"') return false;
  text = std::string(answer.substr(1, answer.size() - 2));
  return true;
}

bool IsValidIDCode(std::string_view text) {
  if (text.size() != 4) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string VersionFromAppFileName(std::string_view name, std::string_view prefix) {
  if (!StartsWithNoCase(name, prefix)) return "?.??";
  std::string_view rest = name.substr(prefix.size());
  // Prefix "3310R" leaves "102A.X" of "3310R102A.X"; cutting at the last dot gives "102A", whose
  // four characters become "1.02A". Without a dot the rest is taken whole.
  if (size_t dot = rest.rfind('.'); dot != std::string_view::npos) rest = rest.substr(0, dot);
  if (rest.size() != 4) return "?.??";
  return std::string(1, rest[0]) + "." + std::string(rest.substr(1));
}

bool HasUseBackupOption(std::string_view settings) {
  for (const auto& line : Split(settings, kCrLf)) {
    if (EqualsNoCase(TrimSpaces(line), "UseBackupUPD")) return true;
  }
  return false;
}

}  // namespace qv
