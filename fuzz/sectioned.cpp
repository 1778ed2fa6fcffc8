// The sectioned reader on any text, every query on the names it found, and settings.dat: read,
// written and read again gives the same settings.
#include <fstream>

#include "app_folders.h"
#include "app_state.h"
#include "check.h"
#include "data_file.h"
#include "scratch.h"
#include "text.h"

using namespace qv;
using qv::fuzz::Require;

namespace {

constexpr int32_t kQueried = 16;

void QuerySome(const cls_DataFile& file) {
  const int32_t count = file.prop_INI_NumSections();
  Require(count >= 0, "section count not negative");
  // Index count is still in range, as the loop below also runs from 0 to count; the first index
  // past the end is count + 1.
  for (const int32_t outside : {-1, count + 1}) {
    Require(file.prop_INI_SectionName(outside).empty(), "no section outside the range");
    file.prop_INI_SectionText(outside, true);
  }
  // Every query scans the text: a few sections and keys each show what the rest would.
  for (int32_t i = 0; i <= count && i < kQueried; ++i) {
    const std::string name = file.prop_INI_SectionName(i);
    file.prop_INI_SectionText(i, (i & 1) != 0);
    const int32_t named = file.prop_INI_NumNamedSections(name);
    // Index 0 is exempt: only sections from 1 on must be found again by their name.
    Require(i == 0 || named >= 1, "a listed section is found by its name");
    // Tries both ends of the range and one step past it: for a name found twice, occurrences 0, 1,
    // 2 and 3.
    for (const int32_t occurrence : {0, 1, named, named + 1}) {
      file.prop_INI_SectionTextByName(name, occurrence, occurrence == 1);
    }
    const std::vector<std::string> lines = Split(file.prop_INI_SectionText(i, true), kCrLf);
    for (size_t k = 0; k < lines.size() && k < kQueried; ++k) {
      // In a line without '=', find returns npos and the whole line becomes the key.
      const std::string key = lines[k].substr(0, lines[k].find('='));
      const int32_t settings = file.prop_INI_NumSettings(name, key, 1);
      for (const int32_t occurrence : {0, 1, settings, settings + 1}) {
        file.prop_INI_Setting(name, key, 1, occurrence);
      }
    }
  }
}

// path must be the file that LoadSettings reads. The temporary stream closes at the end of its
// statement, so the text is written out before the load. Defaults go in first, so a setting the
// text lacks has a known value in both loads.
AppState LoadFrom(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  AppState state;
  SetDefaultSettings(state);
  LoadSettings(state);
  return state;
}

// The settings a save keeps (WarnBeforeExperimental is read but never written).
bool SameSavedSettings(const AppState& a, const AppState& b) {
  return a.AutoLocateDevices == b.AutoLocateDevices && a.AutoUpdate == b.AutoUpdate &&
         a.AutoWebUpdate == b.AutoWebUpdate && a.VersionSelect == b.VersionSelect &&
         a.WebUpdateDomain == b.WebUpdateDomain && a.PortedAppData == b.PortedAppData;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::AsText(data, size);
  for (const bool caseSensitive : {false, true}) {
    cls_DataFile file;
    file.prop_CaseSensitive(caseSensitive);
    Require(file.A_Read_INI_SectionedString(text), "a text is always readable");
    QuerySome(file);
  }

  // Reset sets the folder roots, so it runs before the path is asked for. Later inputs only
  // overwrite the settings file and need no new layout.
  static const std::string path = [] {
    fuzz::Scratch::Get().Reset(true);
    return SettingsFilePath();
  }();
  const AppState first = LoadFrom(path, text);
  const AppState second = LoadFrom(path, SettingsFileText(first));
  // Compares two loads rather than two texts: the input may hold anything, but what was understood
  // from it must survive being written and read once more.
  Require(SameSavedSettings(first, second), "saved settings read back unchanged");
  return 0;
}
