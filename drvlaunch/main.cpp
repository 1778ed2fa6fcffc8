// drvlaunch: installs the instruments' USB driver package with the Driver Package Installer
// edition that matches the system's word size. Always ends with exit code 0; the installer's
// own outcome is printed.
#include <span>

#include "launcher.h"
#include "platform.h"

namespace {

int Main(int argc, drvlaunch::Char* argv[]) {
  const std::size_t count = argc > 1 ? static_cast<std::size_t>(argc - 1) : 0;
  drvlaunch::RunLauncher(drvlaunch::SystemPlatform(),
                         std::span<const drvlaunch::Char* const>(argv + (argc > 0 ? 1 : 0), count));
  return 0;
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t* argv[]) {
  return Main(argc, argv);
}
#else
int main(int argc, char* argv[]) {
  return Main(argc, argv);
}
#endif
