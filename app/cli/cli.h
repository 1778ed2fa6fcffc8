// qvtool: the command-line companion. Each command is a thin adapter over the core.
#pragma once

#include <QJsonValue>
#include <map>
#include <string>
#include <vector>

#include "app_state.h"
#include "latin1_qstring.h"

namespace qv::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitInterrupted = 130;  // stopped by Ctrl+C, as a shell reports it

struct CliArgs {
  std::vector<std::string> positional;
  std::map<std::string, std::string> options;              // "--root" -> "DIR"; flags map to ""
  std::vector<std::pair<std::string, std::string>> given;  // every option in order, repeats too
  bool has(const std::string& option) const { return options.count(option) > 0; }
  std::string value(const std::string& option, const std::string& fallback = "") const;
  // Every value of an option that may be repeated, in order.
  std::vector<std::string> values(const std::string& option) const;
};

struct CliCommand {
  std::string name;                       // one or more words: "settings", "db list"
  std::string usage;                      // arguments after the name, for --help
  std::string summary;                    // one line
  std::vector<std::string> valueOptions;  // options that take a value ("--root")
  int (*run)(const CliArgs& args);
};

// The options a command takes: every "--name" its usage line shows.
std::vector<std::string> KnownOptions(const CliCommand& command);
// The known option closest to a mistyped one ("" when none is close).
std::string NearestOption(const CliCommand& command, const std::string& option);
// Reads the arguments after the command's words. False with a problem for a usage error, false
// with "" when help was asked for.
bool ParseArguments(const CliCommand& command, const std::vector<std::string>& args, size_t first,
                    CliArgs& parsed, std::string& problem);
// Reports a failure the way every command does: the message on stderr, exit code 1.
int Fail(const std::string& message);
// Fail, and with json also {"error": message} on one line of stdout, so that a script always
// reads a JSON document.
int Fail(const std::string& message, bool json);
// Reports a usage error: the message and the command's usage on stderr, exit code 2.
int UsageError(const CliCommand& command, const std::string& message);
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
