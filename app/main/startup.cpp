/*
 * Brings the state up in a fixed order, later steps overriding earlier ones, and saves it at the
 * end.
 */
#include "startup.h"

#include "app_folders.h"
#include "version_number.h"

namespace qv {

bool Main(AppState& state, const std::vector<std::string>& args, bool automationMode,
          Prompts& prompts) {
  ApplyCommandLine(state, args);
  SetDefaultSettings(state);
  if (automationMode) {
    state.AutoLocateDevices = false;
    state.AutoUpdate = false;
    state.AutoWebUpdate = 2;
    state.AutomationMode = true;
  } else {
    state.AutomationMode = false;
    LoadSettings(state);
  }
  state.AppVersionChanged = ProgramVersionString() != state.LastAppVersion;
  return CreateAllAppFolders(prompts);
}

void EndProgram(const AppState& state) {
  // The values forced for automation must not end up in the user's stored settings.
  if (!state.AutomationMode) SaveSettings(state);
}

}  // namespace qv
