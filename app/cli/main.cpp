// qvtool <command> [options]: the utility's functions from a terminal or a production script.
#include <QCoreApplication>
#include <algorithm>
#include <iostream>

#include "cli.h"
#include "text.h"

using namespace qv::cli;

namespace {

std::vector<CliCommand> AllCommands() {
  std::vector<CliCommand> commands;
  RegisterSettingsCommands(commands);
  RegisterDbCommands(commands);
  RegisterCommCommands(commands);
  RegisterDeviceCommands(commands);
  RegisterFlashCommands(commands);
  RegisterUpdateCommands(commands);
  RegisterBuildCommands(commands);
  RegisterHistoryCommands(commands);
  RegisterPublishCommands(commands);
  return commands;
}

void PrintOverview(const std::vector<CliCommand>& commands) {
  std::cout << "usage: qvtool <command> [options]\n\ncommands:\n";
  for (const auto& c : commands) {
    std::cout << "  " << c.name << std::string(c.name.size() < 16 ? 16 - c.name.size() : 1, ' ')
              << c.summary << '\n';
  }
  std::cout << "\n'qvtool <command> --help' describes a command.\n";
}

// The commands whose names begin with the given words ("db" -> "db list", "db import", ...).
std::vector<const CliCommand*> GroupOf(const std::vector<CliCommand>& commands,
                                       const std::string& word) {
  std::vector<const CliCommand*> group;
  for (const auto& c : commands) {
    if (c.name.starts_with(word + " ")) group.push_back(&c);
  }
  return group;
}

// Finds the command whose words begin the arguments, preferring the longest name.
const CliCommand* FindCommand(const std::vector<CliCommand>& commands,
                              const std::vector<std::string>& args, size_t& words) {
  const CliCommand* best = nullptr;
  for (const auto& c : commands) {
    auto names = qv::Split(c.name, " ");
    if (names.size() > args.size() || (best && names.size() <= words)) continue;
    if (std::equal(names.begin(), names.end(), args.begin())) {
      best = &c;
      words = names.size();
    }
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const auto commands = AllCommands();
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    PrintOverview(commands);
    return args.empty() ? kExitUsage : kExitOk;
  }
  size_t words = 0;
  const CliCommand* command = FindCommand(commands, args, words);
  if (!command) {
    const auto group = GroupOf(commands, args[0]);
    const bool help = args.size() > 1 && (args[1] == "--help" || args[1] == "-h");
    if (group.empty()) {
      std::cerr << "qvtool: unknown command '" << args[0] << "'\n";
      PrintOverview(commands);
      return kExitUsage;
    }
    std::ostream& out = help ? std::cout : std::cerr;
    if (!help) {
      out << "qvtool " << args[0] << ": "
          << (args.size() > 1 ? "unknown sub-command '" + args[1] + "'" : "a sub-command is needed")
          << "\n";
    }
    for (const CliCommand* c : group) {
      out << "usage: qvtool " << c->name << ' ' << c->usage << "\n  " << c->summary << '\n';
    }
    return help ? kExitOk : kExitUsage;
  }
  CliArgs parsed;
  std::string problem;
  if (!ParseArguments(*command, args, words, parsed, problem)) {
    if (problem.empty()) {
      std::cout << "usage: qvtool " << command->name << ' ' << command->usage << "\n\n"
                << command->summary << '\n';
      return kExitOk;
    }
    return UsageError(*command, problem);
  }
  return command->run(parsed);
}
