// The program-wide state record: settings of settings.dat, command-line switches, start mode.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

inline constexpr const char* kDefaultWebUpdateDomain = "www.veltrane.com";
// The maker's mirror, the options dialog's second choice of web domain.
inline constexpr const char* kMirrorWebUpdateDomain = "mirror.veltrane.com";

struct AppState {
  bool AppVersionChanged = false;
  int32_t AutoWebUpdate = 0;
  bool AutoLocateDevices = false;
  bool AutoUpdate = false;
  std::string WebUpdateDomain;
  int32_t VersionSelect = 0;
  bool WarnBeforeExperimental = false;
  // Upgrades every selected device at the same time, one thread per device.
  bool UpdateInParallel = false;
  bool PortedAppData = false;
  // Lets the web check reach a domain written with "http://"; otherwise only HTTPS is used.
  bool AllowPlainHttp = false;
  // The shared update history's PostgreSQL connection (URI or key=value words, no password);
  // empty: the history is kept in the per-user folder only.
  std::string HistoryDatabase;
  // minisign public keys (base64, space separated): when set, the web update and the imports
  // take only what one of them signed.
  std::string WebUpdatePublicKey;
  std::string LastAppVersion;
  std::string VersionDBOverride;
  bool ATEMode = false;
  bool AutomationMode = false;
};

// The one record of the running program.
AppState& TheAppState();

void SetDefaultSettings(AppState& state);
// Reads settings.dat from the settings folder; a missing or unreadable file keeps the defaults.
void LoadSettings(AppState& state);
// Writes settings.dat; failures are silent.
void SaveSettings(const AppState& state);
// The exact text SaveSettings writes.
std::string SettingsFileText(const AppState& state);
std::string SettingsFilePath();

// Applies "-ATEMODE" and "-Version=" from the arguments (already cut at spaces).
void ApplyCommandLine(AppState& state, const std::vector<std::string>& args);
// Cuts a command-line text at every single space.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

}  // namespace qv
