#include "setup_read_back.h"

#include <utility>
#include <vector>

#include "text.h"

namespace qv {
namespace {

// Each section of a description as text to compare, in file order. Values that the reader
// trims are compared trimmed; file names are compared as they stand, since a trimmed name
// would name another file.
std::vector<std::pair<std::string, std::string>> Sections(const clsSetupDat1& d) {
  int32_t type = 0, image = 0;
  std::string id, idName, display;
  d.AGetDeviceSectionInfo(type, id, idName, image, display);
  const std::string device = std::to_string(type) + "\n" + TrimSpaces(id) + "\n" +
                             TrimSpaces(idName) + "\n" + std::to_string(image) + "\n" +
                             TrimSpaces(display);

  std::vector<clsSetupDat1::SetupFile> files;
  for (int32_t i = 1; i <= d.propNumSetupFiles(); ++i) {
    clsSetupDat1::SetupFile f;
    f.FileName = d.AGetSetupFileInfo(i, f.Size);
    files.push_back(f);
  }
  SortSetupFiles(files);
  std::string fileText;
  for (const auto& f : files) fileText += f.FileName + "|" + std::to_string(f.Size) + "\n";

  std::string apps;
  for (int32_t i = 1; i <= d.prop_NumAppFiles(); ++i) {
    int32_t number = 0;
    std::string title, name;
    d.AGetAppFileInfo(i, number, title, name);
    apps += std::to_string(number) + "|" + TrimSpaces(title) + "|" + name + "\n";
  }
  std::string scripts;
  for (int32_t i = 1; i <= d.prop_NumScripts(); ++i) scripts += d.prop_ScriptFileName(i) + "\n";

  // The reader leaves out empty lines of the statements.
  std::string statements;
  for (const std::string& line : Split(d.prop_Finalization(), kCrLf)) {
    if (!line.empty()) statements += line + "\n";
  }
  return {{"DEVICE", device},       {"FILES", fileText}, {"BOOT", d.prop_BootFile()},
          {"APPLICATION", apps},    {"SCRIPT", scripts}, {"FINALIZE", statements},
          {"NOTES", d.prop_Notes()}};
}

}  // namespace

std::string ReadBackDifference(const clsSetupDat1& written, const std::string& path) {
  clsSetupDat1 read;
  std::string error;
  if (!read.A_ReadFile(path, error)) return error;
  const auto meant = Sections(written);
  const auto found = Sections(read);
  for (size_t i = 0; i < meant.size(); ++i) {
    if (meant[i].second != found[i].second) {
      return "the " + meant[i].first +
             " section does not read back as written (a text holding \"[\" and \"]\" starts a "
             "new section, a \"|\" a new field)";
    }
  }
  return {};
}

}  // namespace qv
