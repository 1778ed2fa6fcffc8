// Small text helpers shared by every part: the system's texts are 8-bit strings held byte for byte.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv {

// Removes leading and trailing spaces (only spaces: tabs are data in the system's files).
std::string TrimSpaces(std::string_view s);
// The same as a view into s.
std::string_view TrimmedSpaces(std::string_view s);
std::string ToUpperAscii(std::string_view s);
std::string ToLowerAscii(std::string_view s);
bool EqualsNoCase(std::string_view a, std::string_view b);
// Orders as ToLowerAscii(a) < ToLowerAscii(b) does, without making the copies.
bool LessNoCase(std::string_view a, std::string_view b);
// A hash that agrees with EqualsNoCase: names equal but for letter case hash alike.
size_t HashNoCase(std::string_view s);
bool StartsWithNoCase(std::string_view s, std::string_view prefix);
bool EndsWithNoCase(std::string_view s, std::string_view suffix);
// Position of the first occurrence of needle, ignoring letter case; npos when absent.
size_t FindNoCase(std::string_view haystack, std::string_view needle, size_t from = 0);
// Cuts s at every occurrence of sep (sep non-empty); "" gives one empty piece.
std::vector<std::string> Split(std::string_view s, std::string_view sep);
// The same as views into s, into parts (emptied first, its storage reused from call to call).
void SplitViews(std::string_view s, char sep, std::vector<std::string_view>& parts);
// The text after the last "/" or "\" (the whole text when there is none).
std::string BareName(std::string_view path);
// Joins a folder and a name with "/" (the folder never ends with a separator).
std::string JoinPath(std::string_view folder, std::string_view name);

inline constexpr std::string_view kCrLf = "\r\n";

}  // namespace qv
