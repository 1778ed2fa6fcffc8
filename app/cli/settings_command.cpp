// qvtool settings: the effective settings and every folder path.
#include <QJsonObject>
#include <QJsonValue>
#include <iostream>
#include <vector>

#include "app_folders.h"
#include "app_state.h"
#include "cli.h"
#include "shown_text.h"
#include "startup.h"
#include "version_number.h"

namespace qv::cli {
namespace {

// Indexed by the folder number that GetAppFolder takes, so the order must follow those numbers. A
// missing name would leave a null pointer that the output below cannot print.
constexpr const char* kFolderNames[kAppFolderCount] = {
    "Base",      "Versions",   "Backup",  "Help",     "Graphics", "Temp",
    "Downloads", "Decompress", "Imports", "ErrorLog", "Settings"};

int RunSettings(const CliArgs& args) {
  AppState state;
  // The defaults come first; set after the loading, they would overwrite what was read.
  SetDefaultSettings(state);
  LoadSettings(state);
  // Needs LastAppVersion as loaded, so it follows LoadSettings.
  state.AppVersionChanged = ProgramVersionString() != state.LastAppVersion;
  if (args.has("--create-folders")) {
    // The folder creation reports through these prompts instead of the terminal. The reason for a
    // failure is taken from the last box, which relies on a failed call having left at least one.
    ScriptedPrompts prompts;
    if (!CreateAllAppFolders(prompts)) return Fail(prompts.boxes().back().text);
  }
  // Every setting in effect, in the order of the settings file; one list for both outputs.
  struct Setting {
    const char* name;
    QJsonValue json;
    std::string text;
  };
  // Each of these three helpers gives a value in both forms: a flag that is on becomes true in
  // JSON and "1" in the text.
  auto flag = [](const char* name, bool on) { return Setting{name, on, on ? "1" : "0"}; };
  auto number = [](const char* name, int32_t n) { return Setting{name, n, std::to_string(n)}; };
  // JSON gets the text unescaped, since its writer escapes control characters itself; the terminal
  // form is escaped here.
  auto text = [](const char* name, const std::string& t) {
    return Setting{name, ToQString(t), Shown(t)};
  };
  const std::vector<Setting> settings = {
      flag("boot_AutoLocateDevices", state.AutoLocateDevices),
      flag("boot_AutoUpdate", state.AutoUpdate),
      number("boot_AutoWebUpdate", state.AutoWebUpdate),
      number("VersionSelect", state.VersionSelect),
      text("WebUpdateDomain", state.WebUpdateDomain),
      flag("WarnBeforeExperimental", state.WarnBeforeExperimental),
      flag("UpdateInParallel", state.UpdateInParallel),
      flag("PortedAppData", state.PortedAppData),
      flag("AllowPlainHttp", state.AllowPlainHttp),
      text("LastAppVersion", state.LastAppVersion),
  };
  if (args.has("--json")) {
    QJsonObject values;
    // QJsonObject keeps its keys sorted, so the order of the list shows only in the text output.
    for (const Setting& setting : settings) values[setting.name] = setting.json;
    QJsonObject folders;
    for (int32_t f = 0; f < kAppFolderCount; ++f) {
      folders[kFolderNames[f]] = ToQString(GetAppFolder(f));
    }
    PrintJson(QJsonObject{{"programVersion", ToQString(ProgramVersionString())},
                          {"appVersionChanged", state.AppVersionChanged},
                          {"settingsFile", ToQString(SettingsFilePath())},
                          {"settings", values},
                          {"folders", folders}});
    return kExitOk;
  }
  std::cout << "Program version:        " << ProgramVersionString()
            << (state.AppVersionChanged ? "  (new since the last run)" : "") << '\n'
            << "Settings file:          " << Shown(SettingsFilePath()) << '\n';
  for (const Setting& setting : settings) {
    // Pads the name to 24 columns: boot_AutoLocateDevices has 22 characters and gets 2 spaces. A
    // name longer than 24 would make the unsigned difference wrap to a huge count, and the string
    // constructor would throw.
    std::cout << setting.name << std::string(24 - std::string(setting.name).size(), ' ')
              << setting.text << '\n';
  }
  std::cout << "\nFolders:\n";
  for (int32_t f = 0; f < kAppFolderCount; ++f) {
    // The same padding with 12 columns: Base gets 8 spaces and Decompress, the longest, gets 2.
    // Names must not exceed 12 characters.
    std::cout << "  " << kFolderNames[f]
              << std::string(12 - std::string(kFolderNames[f]).size(), ' ')
              << Shown(GetAppFolder(f)) << '\n';
  }
  return kExitOk;
}

}  // namespace

void RegisterSettingsCommands(std::vector<CliCommand>& commands) {
  commands.push_back({"settings",
                      "[--json] [--create-folders]",
                      "Show the effective settings (settings.dat) and every folder path; "
                      "--create-folders creates the per-user folders.",
                      {},
                      RunSettings});
}

}  // namespace qv::cli
