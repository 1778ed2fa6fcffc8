#include "data_file.h"

#include <sys/stat.h>

#include "file_read.h"
#include "text.h"

namespace qv {

cls_DataFile::cls_DataFile() {
  clear();
}

void cls_DataFile::clear() {
  lines_.clear();
  sections_.assign(1, Section{"", 0, -1});
  errorMsg_.clear();
}

bool cls_DataFile::A_Read_INI_SectionedFile(const std::string& path, uint64_t maxBytes) {
  clear();
  const std::string bare = BareName(path);
  std::string content, description;
  struct stat st {};
  switch (ReadRegularFile(path, maxBytes, content, description)) {
    case FileReadFault::None:
      return A_Read_INI_SectionedString(content);
    case FileReadFault::Open:
      // Told apart only on failure, so that a file that is there is examined once.
      errorMsg_ = ::stat(path.c_str(), &st) != 0 ? bare + " not found"
                                                 : "Cannot open " + bare + ": " + description;
      return false;
    case FileReadFault::Read:
      break;
  }
  errorMsg_ = "Error reading " + bare + ": " + description;
  return false;
}

bool cls_DataFile::A_Read_INI_SectionedString(const std::string& text) {
  clear();
  if (!text.empty()) lines_ = Split(text, kCrLf);
  for (size_t i = 0; i < lines_.size(); ++i) {
    const std::string& line = lines_[i];
    const size_t open = line.find('[');
    const size_t close = line.find(']');
    if (open != std::string::npos && close != std::string::npos && open < close) {
      std::string name = TrimSpaces(std::string_view(line).substr(open + 1, close - open - 1));
      if (!name.empty()) {
        sections_.push_back({name, static_cast<int32_t>(i + 1), -1});
        continue;
      }
    }
    sections_.back().last = static_cast<int32_t>(i);
  }
  return true;
}

int32_t cls_DataFile::prop_INI_NumSections() const {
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
    if (matchSetting(lines_[i], k, nullptr)) ++count;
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
  std::string value;
  for (int32_t i = s->first; i <= s->last; ++i) {
    if (matchSetting(lines_[i], k, &value) && ++count == settingOccurrence) return value;
  }
  return {};
}

bool cls_DataFile::namesEqual(std::string_view a, std::string_view b) const {
  return caseSensitive_ ? a == b : EqualsNoCase(a, b);
}

const cls_DataFile::Section* cls_DataFile::findSection(const std::string& name,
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
  for (int32_t i = s.first; i <= s.last; ++i) {
    if (noEmptyLines && lines_[i].empty()) continue;
    text += lines_[i];
    text += kCrLf;
  }
  return text;
}

bool cls_DataFile::matchSetting(const std::string& line, std::string_view key,
                                std::string* value) const {
  if (key.empty()) return false;
  const size_t at = caseSensitive_ ? line.find(key) : FindNoCase(line, key);
  const size_t eq = line.find('=');
  if (at == std::string::npos || eq == std::string::npos || eq < at) return false;
  if (!TrimmedSpaces(std::string_view(line).substr(0, at)).empty()) return false;
  const size_t afterKey = at + key.size();
  if (eq < afterKey) return false;  // the "=" lies inside the key itself
  if (!TrimmedSpaces(std::string_view(line).substr(afterKey, eq - afterKey)).empty()) return false;
  if (value) *value = line.substr(eq + 1);
  return true;
}

}  // namespace qv
