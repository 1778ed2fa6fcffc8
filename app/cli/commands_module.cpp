// The commands module: every command of qvtool with Qt and the instrument libraries under it,
// loaded by the program for the commands it does not run itself.
#include <QCoreApplication>

#include "cli.h"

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

}  // namespace

extern "C" __attribute__((visibility("default"))) int qvtool_commands_main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  return RunCommandLine(AllCommands(), std::vector<std::string>(argv + 1, argv + argc));
}
