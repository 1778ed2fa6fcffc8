// qvtool settings: the effective settings and every folder path.
#include <QJsonObject>
#include <iostream>

#include "app_folders.h"
#include "app_state.h"
#include "cli.h"
#include "shown_text.h"
#include "startup.h"
#include "version_number.h"

namespace qv::cli {
namespace {

constexpr const char* kFolderNames[kAppFolderCount] = {
    "Base",      "Versions",   "Backup",  "Help",     "Graphics", "Temp",
    "Downloads", "Decompress", "Imports", "ErrorLog", "Settings"};

int RunSettings(const CliArgs& args) {
  AppState state;
  SetDefaultSettings(state);
  LoadSettings(state);
  state.AppVersionChanged = ProgramVersionString() != state.LastAppVersion;
  if (args.has("--create-folders")) {
    ScriptedPrompts prompts;
    if (!CreateAllAppFolders(prompts)) return Fail(prompts.boxes().back().text);
  }
  if (args.has("--json")) {
    QJsonObject settings{
        {"boot_AutoLocateDevices", state.AutoLocateDevices},
        {"boot_AutoUpdate", state.AutoUpdate},
        {"boot_AutoWebUpdate", state.AutoWebUpdate},
        {"VersionSelect", state.VersionSelect},
        {"WebUpdateDomain", ToQString(state.WebUpdateDomain)},
        {"WarnBeforeExperimental", state.WarnBeforeExperimental},
        {"PortedAppData", state.PortedAppData},
        {"AllowPlainHttp", state.AllowPlainHttp},
        {"LastAppVersion", ToQString(state.LastAppVersion)},
    };
    QJsonObject folders;
    for (int32_t f = 0; f < kAppFolderCount; ++f) {
      folders[kFolderNames[f]] = ToQString(GetAppFolder(f));
    }
    PrintJson(QJsonObject{{"programVersion", ToQString(ProgramVersionString())},
                          {"appVersionChanged", state.AppVersionChanged},
                          {"settingsFile", ToQString(SettingsFilePath())},
                          {"settings", settings},
                          {"folders", folders}});
    return kExitOk;
  }
  std::cout << "Program version:        " << ProgramVersionString()
            << (state.AppVersionChanged ? "  (new since the last run)" : "") << '\n'
            << "Settings file:          " << Shown(SettingsFilePath()) << '\n'
            << "boot_AutoLocateDevices  " << state.AutoLocateDevices << '\n'
            << "boot_AutoUpdate         " << state.AutoUpdate << '\n'
            << "boot_AutoWebUpdate      " << state.AutoWebUpdate << '\n'
            << "VersionSelect           " << state.VersionSelect << '\n'
            << "WebUpdateDomain         " << Shown(state.WebUpdateDomain) << '\n'
            << "WarnBeforeExperimental  " << state.WarnBeforeExperimental << '\n'
            << "PortedAppData           " << state.PortedAppData << '\n'
            << "AllowPlainHttp          " << state.AllowPlainHttp << '\n'
            << "LastAppVersion          " << Shown(state.LastAppVersion) << "\n\nFolders:\n";
  for (int32_t f = 0; f < kAppFolderCount; ++f) {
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
