// Runs the built launcher from a temporary folder, with stand-in installers (shell scripts under
// the installers' names) that record their arguments beside themselves and end as told.
#include <sys/utsname.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run_program.h"
#include "temp_dir.h"
#include "word_size.h"

namespace fs = std::filesystem;

namespace drvlaunch {
namespace {

// Asks the running kernel and applies the same Is64BitMachine rule to its machine name; a failing
// uname counts as not 64-bit.
bool HostIs64Bit() {
  utsname system{};
  return uname(&system) == 0 && Is64BitMachine(system.machine);
}

class DrvlaunchProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(own_);
    fs::create_directories(path_);
    // The launcher is copied so that its own folder is one the test controls and can put
    // installers into.
    fs::copy_file(DRVLAUNCH_PROGRAM, own_ / "drvlaunch");
  }

  // ending is the script's last command, e.g. "exit 1".
  void PlaceInstaller(const fs::path& folder, const std::string& name,
                      const std::string& ending = "exit 0") {
    // The script writes to "$0.log", that is, to its own path plus .log, which is where
    // InstallerArgs looks. The redirection creates the log even without arguments. With PATH
    // reduced to path_, an ending should use only shell built-ins such as exit and kill.
    const fs::path script = folder / name;
    temp_.write(fs::relative(script, temp_.path()).string(),
                "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$0.log\"\n" +
                    ending + "\n");
    // The execute bit is needed, or the script could not be started as a program.
    fs::permissions(script, fs::perms::owner_all);
  }

  // The arguments the stand-in was started with, one per line in brackets; nullopt when it
  // did not run.
  std::optional<std::string> InstallerArgs(const fs::path& folder, const std::string& name) {
    // A missing log and an empty one differ: nullopt means never started, "" means started without
    // arguments.
    const fs::path log = folder / (name + ".log");
    if (!fs::exists(log)) return std::nullopt;
    return qv::test::ReadFile(log.string());
  }

  // Runs the launcher (after the given wrapper command, if any) with PATH holding only path_.
  qv::test::ProgramResult Run(const std::vector<std::string>& args,
                              std::vector<std::string> command = {}) {
    // With a wrapper, command[0] is the wrapper and the launcher becomes one of its arguments;
    // otherwise command[0] is the launcher itself.
    command.push_back((own_ / "drvlaunch").string());
    command.insert(command.end(), args.begin(), args.end());
    const auto result = qv::test::RunProgram(command[0], {command.begin() + 1, command.end()},
                                             {{"PATH", path_.string()}}, false);
    // Reports a program that could not be started as such, next to the mismatches the test will
    // then find.
    if (result.exitCode == -1) ADD_FAILURE() << "cannot start " << command[0];
    return result;
  }

  // The full output of a successful run. One code serves both lines, as the launcher is expected
  // to print the same value for process and thread here.
  static std::string Lines(const std::string& word, const std::string& exitCode) {
    return "Running dpinst depending on the underlying platform\nWe are on a " + word +
           " bit OS.\nCreateProcess succeeded\nProcess finished.\nProcess exit code = " + exitCode +
           "\nThread exit code = " + exitCode + "\n";
  }

  // Members are initialised in the order of declaration, so temp_ must stay before the two paths
  // made from it, and is64Bit_ before the names chosen by it.
  qv::test::TempDir temp_;
  const fs::path own_ = temp_.path() / "install";
  const fs::path path_ = temp_.path() / "path";
  const bool is64Bit_ = HostIs64Bit();
  const std::string word_ = is64Bit_ ? "64" : "32";
  const std::string installer_ = is64Bit_ ? "dpinstx64.exe" : "dpinstx86.exe";
  const std::string otherInstaller_ = is64Bit_ ? "dpinstx86.exe" : "dpinstx64.exe";
};

TEST_F(DrvlaunchProgram, PassesItsArgumentsToTheInstallerOfTheWordSize) {
  struct Case {
    std::vector<std::string> args;
    std::string received;
  };
  // "two words" arrives as two arguments because the command line is joined with spaces and no
  // quotes, and is split again at each blank.
  const Case cases[] = {
      {{}, ""},  // a trailing space would arrive as an empty argument
      {{"/q", "/sw"}, "[/q]\n[/sw]\n"},
      {{"/path", "two words"}, "[/path]\n[two]\n[words]\n"},
  };
  for (const Case& c : cases) {
    PlaceInstaller(own_, installer_);
    // The other installer is present too, so its missing log proves a choice and not just an
    // absent file.
    PlaceInstaller(own_, otherInstaller_);
    const auto result = Run(c.args);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, Lines(word_, "0x0"));
    EXPECT_EQ(InstallerArgs(own_, installer_), c.received);
    EXPECT_EQ(InstallerArgs(own_, otherInstaller_), std::nullopt);
    // Without this, a later case in which the installer never ran could read the log of the one
    // before.
    fs::remove(own_ / (installer_ + ".log"));
  }
}

TEST_F(DrvlaunchProgram, PrintsTheInstallersExitCodeAndStillEndsWithZero) {
  struct Case {
    std::string ending;
    std::string printed;
  };
  // KILL is signal 9, so the last case expects 128 + 9 = 137, printed as 0x89.
  const Case cases[] = {
      {"exit 1", "0x1"},
      {"exit 255", "0xFF"},
      {"kill -KILL $$", "0x89"},  // ended by a signal: 128 + its number, as shells report it
  };
  for (const Case& c : cases) {
    PlaceInstaller(own_, installer_, c.ending);
    const auto result = Run({"/q"});
    // The installer's code shows only in the output; the launcher's own exit code stays 0 even
    // when the installer fails.
    EXPECT_EQ(result.exitCode, 0) << c.ending;
    EXPECT_EQ(result.out, Lines(word_, c.printed)) << c.ending;
  }
}

TEST_F(DrvlaunchProgram, MissingInstallerIsReportedWithTheSystemsText) {
  // Neither folder holds an installer, so the start fails with error 2, and the launcher still
  // ends with 0.
  const auto result = Run({"/q", "/sw"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "Running dpinst depending on the underlying platform\nWe are on a " +
                            word_ +
                            " bit OS.\nERROR: CreateProcess(): 0x2: No such file or directory\n"
                            "No process created\n");
}

TEST_F(DrvlaunchProgram, LooksInItsOwnFolderBeforeThePath) {
  PlaceInstaller(path_, installer_);
  Run({});
  // An empty log shows that the installer in path_ was found and run without arguments when own_
  // had none.
  EXPECT_EQ(InstallerArgs(path_, installer_), "");

  // The script stays in path_ and only its log goes, so the last check can tell that the second
  // run passed it over in favour of own_.
  fs::remove(path_ / (installer_ + ".log"));
  PlaceInstaller(own_, installer_);
  Run({});
  EXPECT_EQ(InstallerArgs(own_, installer_), "");
  EXPECT_EQ(InstallerArgs(path_, installer_), std::nullopt);
}

TEST_F(DrvlaunchProgram, ChoosesTheX86InstallerOnA32BitSystem) {
  utsname system{};
  // On another machine name, or without setarch, the 32-bit view can't be produced, so the test is
  // skipped and not failed.
  if (uname(&system) != 0 || std::string(system.machine) != "x86_64" ||
      !fs::exists("/usr/bin/setarch")) {
    GTEST_SKIP() << "needs setarch on an x86_64 kernel to look like a 32-bit one";
  }
  PlaceInstaller(own_, "dpinstx64.exe");
  PlaceInstaller(own_, "dpinstx86.exe");
  // setarch makes uname report i686 to the launcher it starts, while this test process still sees
  // x86_64. That is why "32" and the installer names are spelled out here in place of word_ and
  // installer_. The wrapper needs its full path, as PATH holds only path_.
  const auto result = Run({"/q"}, {"/usr/bin/setarch", "i686"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, Lines("32", "0x0"));
  EXPECT_EQ(InstallerArgs(own_, "dpinstx86.exe"), "[/q]\n");
  EXPECT_EQ(InstallerArgs(own_, "dpinstx64.exe"), std::nullopt);
}

}  // namespace
}  // namespace drvlaunch
