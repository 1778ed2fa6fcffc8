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
    std::cerr << "qvtool: unknown command '" << args[0] << "'\n";
    PrintOverview(commands);
    return kExitUsage;
  }
  CliArgs parsed;
  for (size_t i = words; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      std::cout << "usage: qvtool " << command->name << ' ' << command->usage << "\n\n"
                << command->summary << '\n';
      return kExitOk;
    }
    if (!a.starts_with("--")) {
      parsed.positional.push_back(a);
      continue;
    }
    std::string name = a, value;
    if (auto eq = a.find('='); eq != std::string::npos) {
      name = a.substr(0, eq);
      value = a.substr(eq + 1);
    } else if (std::count(command->valueOptions.begin(), command->valueOptions.end(), a)) {
      if (i + 1 >= args.size()) return UsageError(*command, "option " + a + " needs a value");
      value = args[++i];
    }
    parsed.options[name] = value;
    parsed.given.emplace_back(name, value);
  }
  return command->run(parsed);
}
