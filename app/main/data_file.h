// Reader of the sectioned key=value text format (setup.dat, settings.dat, versions.txt).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The most a sectioned file may hold: settings.dat and ports.dat are a few lines; the bound
// only keeps a hostile file from filling the memory.
inline constexpr uint64_t kDataFileMaxBytes = 4u << 20;

class cls_DataFile {
 public:
  // The lines of one section in order, as views into the text held: valid until the next read.
  class Lines {
   public:
    class Iterator {
     public:
      Iterator(const cls_DataFile* file, int32_t line) : file_(file), line_(line) {}
      std::string_view operator*() const { return file_->line(line_); }
      Iterator& operator++() {
        ++line_;
        return *this;
      }
      bool operator!=(const Iterator& other) const { return line_ != other.line_; }

     private:
      const cls_DataFile* file_;
      int32_t line_;
    };

    // A section whose last line stands before its first has none.
    Lines(const cls_DataFile* file, int32_t first, int32_t last)
        : file_(file), first_(first), last_(last < first ? first - 1 : last) {}
    Iterator begin() const { return {file_, first_}; }
    Iterator end() const { return {file_, last_ + 1}; }

   private:
    const cls_DataFile* file_;
    int32_t first_;
    int32_t last_;
  };

  cls_DataFile();

  // Reads a regular file of at most maxBytes; anything else fails as a read error.
  bool A_Read_INI_SectionedFile(const std::string& path, uint64_t maxBytes = kDataFileMaxBytes);
  bool A_Read_INI_SectionedString(const std::string& text);

  int32_t prop_INI_NumSections() const;
  std::string prop_INI_SectionName(int32_t index) const;
  std::string prop_INI_SectionText(int32_t index, bool noEmptyLines) const;
  int32_t prop_INI_NumNamedSections(const std::string& section) const;
  std::string prop_INI_SectionTextByName(const std::string& section, int32_t occurrence,
                                         bool noEmptyLines) const;
  int32_t prop_INI_NumSettings(const std::string& section, const std::string& key,
                               int32_t sectionOccurrence) const;
  std::string prop_INI_Setting(const std::string& section, const std::string& key,
                               int32_t sectionOccurrence, int32_t settingOccurrence) const;

  // The index of the occurrence-th section of that name; 0 when there is none.
  int32_t SectionIndex(std::string_view section, int32_t occurrence) const;
  // The lines of section index (0 the lines before the first header); none out of range.
  Lines SectionLines(int32_t index) const;
  // For each key, the value of the first line of section index that sets it ("" when none sets
  // it), found in one pass over the section; values are views into the text held.
  void FirstSettings(int32_t index, std::span<const std::string_view> keys,
                     std::span<std::string_view> values) const;

  void prop_CaseSensitive(bool value) { caseSensitive_ = value; }
  const std::string& prop_ErrorMsg() const { return errorMsg_; }

 private:
  struct Section {
    std::string name;
    int32_t first;
    int32_t last;
  };

  void clear();
  void parse();
  std::string_view line(int32_t index) const;
  bool namesEqual(std::string_view a, std::string_view b) const;
  const Section* findSection(std::string_view name, int32_t occurrence) const;
  std::string sectionText(const Section& s, bool noEmptyLines) const;
  // The value of line when it sets key; false when it does not.
  bool matchSetting(std::string_view line, std::string_view key, std::string_view* value) const;

  // The text held whole; a line runs from its start to two bytes (its "\r\n") before the next
  // line's start, the last one to the end of the text.
  std::string text_;
  std::vector<size_t> lineStarts_;
  std::vector<Section> sections_;
  std::string errorMsg_;
  bool caseSensitive_ = false;
};

}  // namespace qv
