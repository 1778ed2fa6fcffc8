/*
 * Drives RunLauncher against a fake Platform, so that each outcome of starting, waiting for and
 * querying a child can be produced without a real process. A case sets the fake's answers, the
 * launcher runs, and the test compares the collected output, the number of closes and the hidden
 * console with what is expected. A second test looks at the command line handed to CreateChild for
 * both word sizes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher.h"

namespace drvlaunch {
namespace {

// A system whose answers each case chooses; records what the launcher did with it.
class FakePlatform : public Platform {
 public:
  // The defaults describe a 64-bit system on which every step succeeds with code 0, so a case sets
  // only what differs.
  bool is64Bit = true;
  bool createOk = true;
  bool waitOk = true;
  bool exitCodeOk = true;
  bool threadCodeOk = true;
  std::uint32_t exitCode = 0;
  std::uint32_t threadCode = 0;
  std::uint32_t error = 0;
  bool hasErrorText = true;

  std::string output;
  std::string commandLine;
  bool hidden = false;
  // A count, not a flag, so that closing twice would fail as well as not closing.
  int closed = 0;

  void HideConsole() override { hidden = true; }
  void Write(TextView text) override { output += text; }
  bool Is64BitOs() override { return is64Bit; }
  bool CreateChild(Char* line) override {
    // Copies the characters, because the test reads them after RunLauncher has returned and the
    // launcher's buffer may be gone.
    commandLine = line;
    return createOk;
  }
  bool WaitChild() override { return waitOk; }
  bool ChildExitCode(std::uint32_t& code) override {
    // On failure the caller's variable is left untouched, so whatever the launcher prints
    // afterwards is a value it already had.
    if (exitCodeOk) code = exitCode;
    return exitCodeOk;
  }
  bool ChildThreadExitCode(std::uint32_t& code) override {
    if (threadCodeOk) code = threadCode;
    return threadCodeOk;
  }
  void CloseChild() override { ++closed; }
  std::uint32_t LastError() override { return error; }
  std::optional<Text> ErrorText(std::uint32_t code) override {
    if (!hasErrorText) return std::nullopt;
    // The code appears in decimal here, while the launcher prints it in hexadecimal before the
    // text.
    return "text of " + std::to_string(code);
  }
};

constexpr const char* kLine1 = "Running dpinst depending on the underlying platform\n";

TEST(RunLauncher, ReportsEachOutcomeOfTheChild) {
  struct Case {
    const char* name;
    // A plain function pointer is enough, as the lambdas below capture nothing.
    void (*setup)(FakePlatform&);
    const char* expected;  // after line 1
    int closed;
  };
  const Case cases[] = {
      {"success", [](FakePlatform& p) { p.exitCode = p.threadCode = 0xE0000300; },
       "We are on a 64 bit OS.\nCreateProcess succeeded\nProcess finished.\n"
       "Process exit code = 0xE0000300\nThread exit code = 0xE0000300\n",
       1},
      {"not started",
       [](FakePlatform& p) {
         // Without a child there is nothing to wait for or close, so the output ends early and the
         // expected close count is 0.
         p.createOk = false;
         p.error = 2;
       },
       "We are on a 64 bit OS.\nERROR: CreateProcess(): 0x2: text of 2\nNo process created\n", 0},
      {"not started, no text for the error",
       [](FakePlatform& p) {
         p.createOk = false;
         p.error = 0x4C7;
         // With no text for the error the whole ERROR line is left out, number included.
         p.hasErrorText = false;
       },
       "We are on a 64 bit OS.\nNo process created\n", 0},
      {"wait failed",
       [](FakePlatform& p) {
         // A failed wait doesn't end the run: both exit codes are still read and printed, and the
         // child is still closed.
         p.waitOk = false;
         p.error = 6;
         p.exitCode = p.threadCode = 0x103;
       },
       "We are on a 64 bit OS.\nCreateProcess succeeded\nERROR: WaitForSingleObject: 0x6: text of "
       "6\nProcess exit code = 0x103\nThread exit code = 0x103\n",
       1},
      {"exit code unknown",
       [](FakePlatform& p) {
         // The error line takes the place of the process code's line, and the thread code is still
         // asked for and printed.
         p.exitCodeOk = false;
         p.error = 5;
         p.threadCode = 7;
       },
       "We are on a 64 bit OS.\nCreateProcess succeeded\nProcess finished.\n"
       "ERROR: GetExitCodeProcess(): 0x5: text of 5\nThread exit code = 0x7\n",
       1},
      {"thread code unknown keeps the process code",
       [](FakePlatform& p) {
         // threadCode stays 0 in the fake, yet 0xA is expected on the thread line: the launcher
         // shows the process code it read before, and no ERROR line appears for this failure.
         p.threadCodeOk = false;
         p.exitCode = 0xA;
       },
       "We are on a 64 bit OS.\nCreateProcess succeeded\nProcess finished.\n"
       "Process exit code = 0xA\nThread exit code = 0xA\n",
       1},
      {"32-bit", [](FakePlatform& p) { p.is64Bit = false; },
       "We are on a 32 bit OS.\nCreateProcess succeeded\nProcess finished.\n"
       "Process exit code = 0x0\nThread exit code = 0x0\n",
       1},
  };
  for (const Case& c : cases) {
    // A new fake for each case, because output and closed accumulate.
    FakePlatform platform;
    c.setup(platform);
    RunLauncher(platform, {});
    EXPECT_EQ(platform.output, std::string(kLine1) + c.expected) << c.name;
    EXPECT_EQ(platform.closed, c.closed) << c.name;
    EXPECT_TRUE(platform.hidden) << c.name;
  }
}

TEST(RunLauncher, StartsTheInstallerOfTheWordSizeWithTheArguments) {
  const std::vector<const char*> args = {"/q", "/sw"};
  for (const bool is64Bit : {true, false}) {
    FakePlatform platform;
    platform.is64Bit = is64Bit;
    RunLauncher(platform, args);
    // Only the installer's name depends on the word size; the arguments follow it unchanged.
    EXPECT_EQ(platform.commandLine, is64Bit ? "dpinstx64.exe /q /sw" : "dpinstx86.exe /q /sw");
  }
}

}  // namespace
}  // namespace drvlaunch
