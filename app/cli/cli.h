// qvtool: the command-line companion. Each command is a thin adapter over the core; the commands
// that need Qt live in the commands module, which the program loads when one is asked for.
#pragma once

#include <QJsonValue>
#include <string>
#include <vector>

#include "app_state.h"
#include "command_line.h"
#include "latin1_qstring.h"

namespace qv::cli {

// Fail, and with json also {"error": message} on one line of stdout, so that a script always
// reads a JSON document.
int Fail(const std::string& message, bool json);
// Prints a JSON document on stdout, indented.
void PrintJson(const QJsonValue& value);
// The settings of settings.dat over the defaults.
AppState SavedSettings();
// The trusted update keys as the WebUpdatePublicKey setting holds them: those of --public-key FILE,
// else the saved setting. false with a message when the file does not read.
bool UpdateKeySetting(const CliArgs& args, const AppState& saved, std::string& setting,
                      std::string& problem);

// One registration function per command file.
void RegisterSettingsCommands(std::vector<CliCommand>& commands);
void RegisterDbCommands(std::vector<CliCommand>& commands);
void RegisterCommCommands(std::vector<CliCommand>& commands);
void RegisterDeviceCommands(std::vector<CliCommand>& commands);
void RegisterFlashCommands(std::vector<CliCommand>& commands);
void RegisterUpdateCommands(std::vector<CliCommand>& commands);
void RegisterBuildCommands(std::vector<CliCommand>& commands);
void RegisterHistoryCommands(std::vector<CliCommand>& commands);
void RegisterPublishCommands(std::vector<CliCommand>& commands);

}  // namespace qv::cli
