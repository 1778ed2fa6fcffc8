/*
 * Compares, searches, cuts and joins byte strings without consulting the locale. Case-blind
 * functions rest on Upper and Lower, which change ASCII letters only, so bytes from 0x80 up match
 * only themselves. The view-returning functions copy nothing, so the text they were given must
 * outlive the result.
 */
#include "text.h"

#include <algorithm>

namespace qv {
namespace {
char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
}  // namespace

std::string_view TrimmedSpaces(std::string_view s) {
  const size_t b = s.find_first_not_of(' ');
  // An empty or all-space text ends here, so the last search below always finds a character.
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

std::string TrimSpaces(std::string_view s) {
  return std::string(TrimmedSpaces(s));
}

std::string ToUpperAscii(std::string_view s) {
  std::string r(s);
  std::transform(r.begin(), r.end(), r.begin(), Upper);
  return r;
}

std::string ToLowerAscii(std::string_view s) {
  std::string r(s);
  std::transform(r.begin(), r.end(), r.begin(), Lower);
  return r;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  // The size test comes first because std::equal reads as many bytes of b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return Upper(x) == Upper(y); });
}

bool LessNoCase(std::string_view a, std::string_view b) {
  // Folding to lower case puts "_" (0x5F) before the letters; folding to upper would put it after
  // them. The unsigned casts sort bytes from 0x80 up after ASCII.
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(Lower(x)) < static_cast<unsigned char>(Lower(y));
  });
}

size_t HashNoCase(std::string_view s) {
  size_t hash = 14695981039346656037u;  // FNV-1a
  // Folds with Lower where EqualsNoCase uses Upper; both join the same letter pairs, so equal
  // names still hash alike.
  for (const char c : s) hash = (hash ^ static_cast<unsigned char>(Lower(c))) * 1099511628211u;
  return hash;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && EqualsNoCase(s.substr(s.size() - suffix.size()), suffix);
}

size_t FindNoCase(std::string_view haystack, std::string_view needle, size_t from) {
  if (needle.empty()) return from <= haystack.size() ? from : std::string_view::npos;
  // Adding on the left avoids an unsigned underflow when needle is longer than haystack.
  for (size_t i = from; i + needle.size() <= haystack.size(); ++i) {
    if (EqualsNoCase(haystack.substr(i, needle.size()), needle)) return i;
  }
  return std::string_view::npos;
}

std::vector<std::string> Split(std::string_view s, std::string_view sep) {
  // Counted first: growing the vector would move every piece several times.
  size_t count = 1;
  // An empty sep would never advance pos and loop forever.
  for (size_t pos = s.find(sep); pos != std::string_view::npos; pos = s.find(sep, pos + sep.size()))
    ++count;
  std::vector<std::string> parts;
  parts.reserve(count);
  size_t start = 0;
  while (true) {
    size_t pos = s.find(sep, start);
    if (pos == std::string_view::npos) {
      parts.emplace_back(s.substr(start));
      return parts;
    }
    parts.emplace_back(s.substr(start, pos - start));
    start = pos + sep.size();
  }
}

void SplitViews(std::string_view s, char sep, std::vector<std::string_view>& parts) {
  parts.clear();
  for (size_t start = 0;;) {
    const size_t pos = s.find(sep, start);
    // npos as the length takes the rest of s. "a,,b" gives "a", "" and "b".
    parts.push_back(s.substr(start, pos == std::string_view::npos ? pos : pos - start));
    if (pos == std::string_view::npos) return;
    start = pos + 1;
  }
}

std::string BareName(std::string_view path) {
  size_t pos = path.find_last_of("/\\");
  return std::string(pos == std::string_view::npos ? path : path.substr(pos + 1));
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string r(folder);
  if (!r.empty() && r.back() != '/') r += '/';
  r += name;
  return r;
}

}  // namespace qv
