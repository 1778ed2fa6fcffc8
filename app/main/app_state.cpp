/*
 * Holds the one settings record and moves it to and from settings.dat. SetDefaultSettings has to
 * come before LoadSettings, because loading leaves many fields alone when the file has no usable
 * value for them. ApplyCommandLine sets fields that neither of these touches. SettingsFileText
 * writes the lines that cls_DataFile reads back.
 */
#include "app_state.h"

#include <cstdio>

#include "app_folders.h"
#include "data_file.h"
#include "number.h"
#include "text.h"
#include "version_number.h"

namespace qv {

AppState& TheAppState() {
  static AppState state;
  return state;
}

void SetDefaultSettings(AppState& state) {
  state.AutoWebUpdate = 1;
  state.AutoLocateDevices = true;
  state.AutoUpdate = false;
  state.WebUpdateDomain = kDefaultWebUpdateDomain;
  state.VersionSelect = 0;
  state.WarnBeforeExperimental = true;
  state.UpdateInParallel = false;
  state.PortedAppData = false;
  state.AllowPlainHttp = false;
  state.WebUpdatePublicKey.clear();
}

std::string SettingsFilePath() {
  return GetAppFolder(AppFolderSettings) + "/settings.dat";
}

void LoadSettings(AppState& state) {
  cls_DataFile file;
  if (!file.A_Read_INI_SectionedFile(SettingsFilePath())) return;
  auto value = [&](const char* key) {
    // The first matching line of the first [OPTIONS] section counts; a missing key gives "" just
    // like an empty value.
    return TrimSpaces(file.prop_INI_Setting("OPTIONS", key, 1, 1));
  };
  auto readFlag = [&](const char* key, bool& field) {
    const std::string v = value(key);
    if (!v.empty()) field = LeadingNumber(v) != 0;
  };
  auto readChoice = [&](const char* key, int32_t& field, int32_t max) {
    const std::string v = value(key);
    if (v.empty()) return;
    const double n = LeadingNumber(v);
    // Comparing with each whole choice rejects 1.5, -1 or a number above max without converting it
    // to an integer first; the field then keeps its value.
    for (int32_t choice = 0; choice <= max; ++choice) {
      if (n == choice) field = choice;
    }
  };
  readFlag("boot_AutoLocateDevices", state.AutoLocateDevices);
  readFlag("boot_AutoUpdate", state.AutoUpdate);
  readFlag("WarnBeforeExperimental", state.WarnBeforeExperimental);
  readFlag("UpdateInParallel", state.UpdateInParallel);
  readChoice("boot_AutoWebUpdate", state.AutoWebUpdate, 2);
  readChoice("VersionSelect", state.VersionSelect, 1);
  if (std::string v = value("WebUpdateDomain"); !v.empty()) state.WebUpdateDomain = v;
  // These three are assigned even when absent, so a readable file without them clears what the
  // record held.
  state.HistoryDatabase = value("HistoryDatabase");
  state.WebUpdatePublicKey = value("WebUpdatePublicKey");
  state.LastAppVersion = value("LastAppVersion");
  if (!value("PortedAppData").empty()) state.PortedAppData = true;
  // A permission that weakens transport security: only a plain yes turns it on.
  if (const std::string v = value("AllowPlainHttp"); !v.empty()) {
    state.AllowPlainHttp = EqualsNoCase(v, "True") || LeadingNumber(v) != 0;
  }
}

std::string SettingsFileText(const AppState& state) {
  std::string text;
  // The reader ends lines at "\r\n" only; a bare "\n" would run settings together.
  auto line = [&](const std::string& l) { text += l + "\r\n"; };
  line("[OPTIONS]");
  line(std::string("boot_AutoLocateDevices=") + (state.AutoLocateDevices ? "1" : "0"));
  line(std::string("boot_AutoUpdate=") + (state.AutoUpdate ? "1" : "0"));
  line("boot_AutoWebUpdate=" + std::to_string(state.AutoWebUpdate));
  line("VersionSelect=" + std::to_string(state.VersionSelect));
  line("WebUpdateDomain=" + state.WebUpdateDomain);
  // Takes the running program's version, not state.LastAppVersion, so the next load learns which
  // version saved the file.
  line("LastAppVersion=" + ProgramVersionString());
  if (state.PortedAppData) line("PortedAppData=True");
  if (state.AllowPlainHttp) line("AllowPlainHttp=True");
  if (!state.WebUpdatePublicKey.empty()) line("WebUpdatePublicKey=" + state.WebUpdatePublicKey);
  // Written only when on, so that a file with the default reads the same everywhere.
  if (state.UpdateInParallel) line("UpdateInParallel=1");
  if (!state.HistoryDatabase.empty()) line("HistoryDatabase=" + state.HistoryDatabase);
  return text;
}

void SaveSettings(const AppState& state) {
  const std::string text = SettingsFileText(state);
  // Opening truncates the old file and doesn't create the folder, which must exist already.
  if (std::FILE* f = std::fopen(SettingsFilePath().c_str(), "wb")) {
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
}

std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
  return Split(commandLine, " ");
}

void ApplyCommandLine(AppState& state, const std::vector<std::string>& args) {
  // Both switches start off, so a second call doesn't keep the first one's values.
  state.ATEMode = false;
  state.VersionDBOverride.clear();
  for (const std::string& arg : args) {
    if (EqualsNoCase(arg, "-ATEMODE")) {
      state.ATEMode = true;
    } else if (StartsWithNoCase(arg, "-Version=")) {
      // 9 is the length of "-Version="; the rest is taken as is, and the last such argument wins.
      state.VersionDBOverride = arg.substr(9);
    }
  }
}

}  // namespace qv
