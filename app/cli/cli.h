// qvtool: the command-line companion. Each command is a thin adapter over the core.
#pragma once

#include <QJsonValue>
#include <map>
#include <string>
#include <vector>

namespace qv::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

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

// Reports a failure the way every command does: the message on stderr, exit code 1.
int Fail(const std::string& message);
// Reports a usage error: the message and the command's usage on stderr, exit code 2.
int UsageError(const CliCommand& command, const std::string& message);
// Prints a JSON document on stdout, indented.
void PrintJson(const QJsonValue& value);
QString ToQString(const std::string& s);

// One registration function per command file.
void RegisterSettingsCommands(std::vector<CliCommand>& commands);
void RegisterDbCommands(std::vector<CliCommand>& commands);
void RegisterCommCommands(std::vector<CliCommand>& commands);
void RegisterDeviceCommands(std::vector<CliCommand>& commands);
void RegisterFlashCommands(std::vector<CliCommand>& commands);
void RegisterUpdateCommands(std::vector<CliCommand>& commands);
void RegisterBuildCommands(std::vector<CliCommand>& commands);

}  // namespace qv::cli
