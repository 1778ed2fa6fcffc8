// Program start and end, shared by the GUI, the automation server and the command line.
#pragma once

#include <string>
#include <vector>

#include "app_state.h"
#include "prompts.h"

namespace qv {

// Runs the start of the program up to the creation of the controller: command line, default
// settings, settings.dat (not in automation mode), version change, per-user folders. Returns
// whether every folder exists, that is whether the controller may be created.
bool Main(AppState& state, const std::vector<std::string>& args, bool automationMode,
          Prompts& prompts);
// The end of the program once the controller is gone: settings.dat unless in automation mode.
void EndProgram(const AppState& state);

}  // namespace qv
