// Reader of the sectioned key=value text format (setup.dat, settings.dat, versions.txt).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The most a sectioned file may hold: settings.dat and ports.dat are a few lines; the bound
// only keeps a hostile file from filling the memory.
inline constexpr uint64_t kDataFileMaxBytes = 4u << 20;

class cls_DataFile {
 public:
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

  void prop_CaseSensitive(bool value) { caseSensitive_ = value; }
  const std::string& prop_ErrorMsg() const { return errorMsg_; }

 private:
  struct Section {
    std::string name;
    int32_t first;
    int32_t last;
  };

  void clear();
  bool namesEqual(std::string_view a, std::string_view b) const;
  const Section* findSection(const std::string& name, int32_t occurrence) const;
  std::string sectionText(const Section& s, bool noEmptyLines) const;
  // The value of line when it sets key; false when it does not.
  bool matchSetting(const std::string& line, std::string_view key, std::string* value) const;

  std::vector<std::string> lines_;
  std::vector<Section> sections_;
  std::string errorMsg_;
  bool caseSensitive_ = false;
};

}  // namespace qv
