/*
 * Picks the installer for the system's word size, starts it with the launcher's arguments and
 * prints what happened. Each step goes through Platform, which holds the child between calls, so
 * waiting, reading the exit codes and closing come only after CreateChild succeeds. Failures are
 * printed and not returned to the caller.
 */
#include "launcher.h"

#include "command_line.h"

namespace drvlaunch {
namespace {

// Prints the system's text for the last error of the named operation; silent when the
// system has no text for it.
void ReportError(Platform& platform, TextView operation) {
  // Read before any other platform call, since a later one may replace the code.
  const std::uint32_t code = platform.LastError();
  const std::optional<Text> message = platform.ErrorText(code);
  if (!message) return;
  platform.Write(DL_TEXT("ERROR: ") + Text(operation) + DL_TEXT(": ") + HexCode(code) +
                 DL_TEXT(": ") + *message + DL_TEXT("\n"));
}

// A failed wait is reported but does not end the function: the codes are still asked for and the
// child is still closed.
void RunChild(Platform& platform) {
  if (platform.WaitChild()) {
    platform.Write(DL_TEXT("Process finished.\n"));
  } else {
    ReportError(platform, DL_TEXT("WaitForSingleObject"));
  }
  // Starts at zero because the thread line is printed even when both queries fail; it then shows
  // 0x0.
  std::uint32_t exitCode = 0;
  if (platform.ChildExitCode(exitCode)) {
    platform.Write(DL_TEXT("Process exit code = ") + HexCode(exitCode) + DL_TEXT("\n"));
  } else {
    ReportError(platform, DL_TEXT("GetExitCodeProcess()"));
  }
  // On failure the process's code stays in place and is printed again.
  platform.ChildThreadExitCode(exitCode);
  platform.Write(DL_TEXT("Thread exit code = ") + HexCode(exitCode) + DL_TEXT("\n"));
  platform.CloseChild();
}

}  // namespace

void RunLauncher(Platform& platform, std::span<const Char* const> args) {
  platform.HideConsole();
  platform.Write(DL_TEXT("Running dpinst depending on the underlying platform\n"));
  const bool is64Bit = platform.Is64BitOs();
  platform.Write(is64Bit ? DL_TEXT("We are on a 64 bit OS.\n")
                         : DL_TEXT("We are on a 32 bit OS.\n"));

  // Kept in a local so that the buffer outlives CreateChild, which takes a writable pointer into
  // it.
  const CommandLine commandLine = BuildCommandLine(is64Bit ? kInstallerX64 : kInstallerX86, args);
  if (!commandLine.text) {
    platform.Write(DL_TEXT("Out of memory.\n"));
    return;
  }
  if (platform.CreateChild(commandLine.text.get())) {
    platform.Write(DL_TEXT("CreateProcess succeeded\n"));
    RunChild(platform);
  } else {
    ReportError(platform, DL_TEXT("CreateProcess()"));
    platform.Write(DL_TEXT("No process created\n"));
  }
}

}  // namespace drvlaunch
