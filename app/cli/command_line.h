// qvtool's command line without Qt: the command table, argument parsing, usage errors and the
// dispatch, shared by the program and the commands module it loads.
#pragma once

#include <map>
#include <string>
#include <vector>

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
// Reports a usage error: the message and the command's usage on stderr, exit code 2.
int UsageError(const CliCommand& command, const std::string& message);

// The function of the commands module that runs a command line: int (int argc, char** argv).
inline constexpr const char* kCommandsModuleEntry = "qvtool_commands_main";

// The command whose words begin the arguments, preferring the longest name; words receives the
// number of its words.
const CliCommand* FindCommand(const std::vector<CliCommand>& commands,
                              const std::vector<std::string>& args, size_t& words);
// Parses the arguments after the command's words and runs it: its exit code, or that of its
// help or usage error.
int RunCommand(const CliCommand& command, const std::vector<std::string>& args, size_t words);
// The whole command line against the whole table: the overview, a group's sub-commands, or the
// command the arguments name.
int RunCommandLine(const std::vector<CliCommand>& commands, const std::vector<std::string>& args);

}  // namespace qv::cli
