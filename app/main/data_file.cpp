/*
 * Parses sectioned key=value text and answers queries on it. Reading stores the whole text, then
 * parse() records where each line starts and which line range belongs to each section. Queries use
 * these indexes and cut views from the text, so the next read invalidates views handed out before.
 * Index 0 is an unnamed section for the lines before the first header; named sections count from
 * 1. Names and keys are compared trimmed of spaces, by default without regard to case.
 */
#include "data_file.h"

#include <sys/stat.h>

#include <cassert>
#include <cstdint>

#include "file_read.h"
#include "text.h"

namespace qv {
namespace {

// Cuts a setting line at its first "=" into the key it sets (trimmed of spaces) and the value
// after the "=", unchanged; false when the line holds no "=".
bool SplitSetting(std::string_view line, std::string_view& key, std::string_view& value) {
  // Only the first "=" cuts: "a = b=c" gives key "a" and value " b=c".
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  key = TrimmedSpaces(line.substr(0, eq));
  value = line.substr(eq + 1);
  return true;
}

}  // namespace

cls_DataFile::cls_DataFile() {
  sections_.reserve(16);  // a setup.dat's nine sections, with the unnamed one, without regrowing
  clear();
}

void cls_DataFile::clear() {
  text_.clear();
  lineStarts_.clear();
  // The unnamed section must be there before parse(), which adds lines to the last section and
  // would otherwise have none. Last -1 before first 0 marks it empty.
  sections_.assign(1, Section{"", 0, -1});
  errorMsg_.clear();
}

bool cls_DataFile::A_Read_INI_SectionedFile(const std::string& path, uint64_t maxBytes) {
  // Clearing first means a failed read leaves an empty object, not the previous file's data.
  clear();
  const std::string bare = BareName(path);
  std::string description;
  struct stat st {};
  switch (ReadRegularFile(path, maxBytes, text_, description)) {
    case FileReadFault::None:
      parse();
      return true;
    case FileReadFault::Open:
      text_.clear();
      // Told apart only on failure, so that a file that is there is examined once.
      errorMsg_ = ::stat(path.c_str(), &st) != 0 ? bare + " not found"
                                                 : "Cannot open " + bare + ": " + description;
      return false;
    case FileReadFault::Read:
      break;
  }
  text_.clear();
  errorMsg_ = "Error reading " + bare + ": " + description;
  return false;
}

bool cls_DataFile::A_Read_INI_SectionedString(const std::string& text) {
  clear();
  text_ = text;
  parse();
  return true;
}

void cls_DataFile::parse() {
  const std::string_view text = text_;
  // Room for all lines at once, not grown line by line.
  size_t lineEnds = 0;
  for (size_t i = 1; i < text.size(); ++i) lineEnds += text[i] == '\n' && text[i - 1] == '\r';
  lineStarts_.reserve(lineEnds + 1);
  if (!text.empty()) {
    for (size_t start = 0;;) {
      // Text that ends in "\r\n" gets a final empty line: "a\r\nb\r\n" has starts 0, 3 and 6.
      // Empty text has no line at all.
      lineStarts_.push_back(start);
      const size_t end = text.find(kCrLf, start);
      if (end == std::string_view::npos) break;
      start = end + kCrLf.size();
    }
  }
  const int32_t count = static_cast<int32_t>(lineStarts_.size());
  for (int32_t i = 0; i < count; ++i) {
    const std::string_view l = line(i);
    const size_t open = l.find('[');
    const size_t close = l.find(']');
    // A header is found anywhere in the line, by its first "[" and first "]": "x [A] y" opens
    // section A, and so does "k=[A]". With blank brackets the line stays an ordinary one.
    if (open != std::string_view::npos && close != std::string_view::npos && open < close) {
      const std::string_view name = TrimmedSpaces(l.substr(open + 1, close - open - 1));
      if (!name.empty()) {
        // The section starts empty below its header; last moves only when an ordinary line
        // follows.
        sections_.push_back({std::string(name), i + 1, -1});
        continue;
      }
    }
    sections_.back().last = i;
  }
}

std::string_view cls_DataFile::line(int32_t index) const {
  const size_t i = static_cast<size_t>(index);
  const size_t start = lineStarts_[i];
  const size_t end = i + 1 < lineStarts_.size() ? lineStarts_[i + 1] - kCrLf.size() : text_.size();
  return std::string_view(text_).substr(start, end - start);
}

int32_t cls_DataFile::prop_INI_NumSections() const {
  // The unnamed section isn't counted, so valid indexes run from 0 to this number inclusive.
  return static_cast<int32_t>(sections_.size()) - 1;
}

std::string cls_DataFile::prop_INI_SectionName(int32_t index) const {
  if (index < 0 || index > prop_INI_NumSections()) return {};
  return sections_[index].name;
}

std::string cls_DataFile::prop_INI_SectionText(int32_t index, bool noEmptyLines) const {
  if (index < 0 || index > prop_INI_NumSections()) return {};
  return sectionText(sections_[index], noEmptyLines);
}

int32_t cls_DataFile::prop_INI_NumNamedSections(const std::string& section) const {
  const std::string_view name = TrimmedSpaces(section);
  int32_t count = 0;
  for (size_t i = 1; i < sections_.size(); ++i) {
    if (namesEqual(sections_[i].name, name)) ++count;
  }
  return count;
}

std::string cls_DataFile::prop_INI_SectionTextByName(const std::string& section, int32_t occurrence,
                                                     bool noEmptyLines) const {
  const Section* s = findSection(section, occurrence);
  return s ? sectionText(*s, noEmptyLines) : std::string();
}

int32_t cls_DataFile::prop_INI_NumSettings(const std::string& section, const std::string& key,
                                           int32_t sectionOccurrence) const {
  const Section* s = findSection(section, sectionOccurrence);
  if (!s) return 0;
  const std::string_view k = TrimmedSpaces(key);
  int32_t count = 0;
  for (int32_t i = s->first; i <= s->last; ++i) {
    if (matchSetting(line(i), k, nullptr)) ++count;
  }
  return count;
}

std::string cls_DataFile::prop_INI_Setting(const std::string& section, const std::string& key,
                                           int32_t sectionOccurrence,
                                           int32_t settingOccurrence) const {
  const Section* s = findSection(section, sectionOccurrence);
  if (!s) return {};
  const std::string_view k = TrimmedSpaces(key);
  int32_t count = 0;
  std::string_view value;
  for (int32_t i = s->first; i <= s->last; ++i) {
    // count rises only on a match, so occurrences start at 1 and 0 finds nothing. The value keeps
    // its spaces, and an empty one looks the same as a missing key; prop_INI_NumSettings tells
    // them apart.
    if (matchSetting(line(i), k, &value) && ++count == settingOccurrence) {
      return std::string(value);
    }
  }
  return {};
}

int32_t cls_DataFile::SectionIndex(std::string_view section, int32_t occurrence) const {
  const Section* s = findSection(section, occurrence);
  // 0 can't be mistaken for a hit, since the search skips the unnamed section; passed on to
  // SectionLines it yields the lines before the first header.
  return s ? static_cast<int32_t>(s - sections_.data()) : 0;
}

cls_DataFile::Lines cls_DataFile::SectionLines(int32_t index) const {
  if (index < 0 || index > prop_INI_NumSections()) return {this, 0, -1};
  return {this, sections_[index].first, sections_[index].last};
}

void cls_DataFile::FirstSettings(int32_t index, std::span<const std::string_view> keys,
                                 std::span<std::string_view> values) const {
  assert(keys.size() == values.size() && keys.size() < 64);
  // One bit per key still sought: three keys give binary 111. Shifting by 64 would be undefined,
  // hence the limit above.
  uint64_t missing = (uint64_t{1} << keys.size()) - 1;
  for (size_t k = 0; k < keys.size(); ++k) {
    values[k] = {};
    // A blank key is never sought, or a line such as "=x" would match it; matchSetting refuses it
    // likewise.
    if (TrimmedSpaces(keys[k]).empty()) missing &= ~(uint64_t{1} << k);
  }
  std::string_view key, value;
  for (const std::string_view l : SectionLines(index)) {
    if (!missing) return;
    if (!SplitSetting(l, key, value)) continue;
    for (size_t k = 0; k < keys.size(); ++k) {
      const uint64_t bit = uint64_t{1} << k;
      if ((missing & bit) && namesEqual(key, TrimmedSpaces(keys[k]))) {
        values[k] = value;
        // Clearing the bit makes the first line win. The loop goes on, so a key listed twice gets
        // the value in both places.
        missing &= ~bit;
      }
    }
  }
}

bool cls_DataFile::namesEqual(std::string_view a, std::string_view b) const {
  if (a.size() != b.size()) return false;  // most names differ in length: no call
  return caseSensitive_ ? a == b : EqualsNoCase(a, b);
}

const cls_DataFile::Section* cls_DataFile::findSection(std::string_view name,
                                                       int32_t occurrence) const {
  const std::string_view wanted = TrimmedSpaces(name);
  int32_t count = 0;
  for (size_t i = 1; i < sections_.size(); ++i) {
    if (namesEqual(sections_[i].name, wanted) && ++count == occurrence) return &sections_[i];
  }
  return nullptr;
}

std::string cls_DataFile::sectionText(const Section& s, bool noEmptyLines) const {
  std::string text;
  for (const std::string_view l : Lines(this, s.first, s.last)) {
    // Only zero-length lines go; one of spaces stays. Each line kept gets a "\r\n", even a last
    // one that had none in the text.
    if (noEmptyLines && l.empty()) continue;
    text += l;
    text += kCrLf;
  }
  return text;
}

// A line sets key when, up to its first "=", it holds the key alone with spaces around it: the
// first place the key appears cannot lie after other text, and the "=" cannot lie inside the
// key, so comparing the trimmed text before the "=" decides.
bool cls_DataFile::matchSetting(std::string_view line, std::string_view key,
                                std::string_view* value) const {
  std::string_view setKey, setValue;
  if (key.empty() || !SplitSetting(line, setKey, setValue) || !namesEqual(setKey, key)) {
    return false;
  }
  if (value) *value = setValue;
  return true;
}

}  // namespace qv
