// qvtool <command> [options]: the utility's functions from a terminal or a production script.
// The commands that need no Qt run here, without loading Qt and the libraries under it; the
// others are in the commands module, loaded from its fixed place beside the program.
#include <dlfcn.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "command_line.h"
#include "db_listing.h"

namespace fs = std::filesystem;
using namespace qv::cli;

namespace {

// The module where the program's own real file says it is, in the build tree and the
// installation alike; never looked for on a search path or in the working folder.
int RunCommandsModule(int argc, char** argv) {
  std::error_code ec;
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return Fail("qvtool: cannot find its own file - " + ec.message());
  const std::string path = (program.parent_path() / QVTOOL_MODULE).lexically_normal().string();
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  const char* why = module ? nullptr : dlerror();
  const auto run = module
                       ? reinterpret_cast<int (*)(int, char**)>(dlsym(module, kCommandsModuleEntry))
                       : nullptr;
  if (!run) {
    if (module) why = dlerror();
    std::string reason = why ? why : "unknown error";
    if (reason.starts_with(path + ": ")) reason.erase(0, path.size() + 2);  // named already
    return Fail("qvtool: cannot load the commands module " + path + " - " + reason);
  }
  return run(argc, argv);
}

}  // namespace

int main(int argc, char** argv) {
  // The module's table holds these too, and no longer name that begins with theirs, so the
  // command found here is the one it would find.
  const std::vector<CliCommand> own{DbListCommand(), DbCheckCommand()};
  const std::vector<std::string> args(argv + 1, argv + argc);
  size_t words = 0;
  if (const CliCommand* command = FindCommand(own, args, words)) {
    return RunCommand(*command, args, words);
  }
  return RunCommandsModule(argc, argv);
}
