// The launcher's system services on POSIX systems: the word size from the running kernel, the
// installer started with posix_spawn (the launcher's own folder searched before PATH) and
// strerror texts for errno codes.
#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform.h"
#include "word_size.h"

extern char** environ;

namespace drvlaunch {
namespace {

// A command line was built by joining arguments with single spaces; splitting at each space
// gives them back (an argument that held spaces arrives as several, as on Windows).
std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
  std::vector<std::string> words;
  std::size_t start = 0;
  for (;;) {
    const std::size_t space = commandLine.find(' ', start);
    words.push_back(commandLine.substr(start, space - start));
    if (space == std::string::npos) return words;
    start = space + 1;
  }
}

// The program in the launcher's own folder, when it is there.
std::optional<std::string> ProgramBesideLauncher(const std::string& name) {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  const std::string beside = (self.parent_path() / name).string();
  if (access(beside.c_str(), X_OK) != 0) return std::nullopt;
  return beside;
}

class PosixPlatform final : public Platform {
 public:
  void HideConsole() override {}  // a terminal belongs to whoever started the launcher

  void Write(TextView text) override {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);  // keeps the order of lines when the installer writes to the same place
  }

  bool Is64BitOs() override {
    utsname system{};
    if (uname(&system) != 0) return sizeof(void*) == 8;
    return Is64BitMachine(system.machine);
  }

  bool CreateChild(Char* commandLine) override {
    const std::vector<std::string> words = SplitCommandLine(commandLine);
    std::vector<char*> argv;
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    const std::optional<std::string> beside = ProgramBesideLauncher(words.front());
    const int result =
        beside ? posix_spawn(&pid_, beside->c_str(), nullptr, nullptr, argv.data(), environ)
               : posix_spawnp(&pid_, argv[0], nullptr, nullptr, argv.data(), environ);
    if (result != 0) {
      lastError_ = static_cast<std::uint32_t>(result);
      pid_ = 0;
      return false;
    }
    return true;
  }

  bool WaitChild() override {
    int status = 0;
    pid_t ended;
    do {
      ended = waitpid(pid_, &status, 0);
    } while (ended < 0 && errno == EINTR);
    if (ended < 0) return Fail(errno);
    // A child ended by a signal gets the shell's code for it.
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    ended_ = true;
    return true;
  }

  bool ChildExitCode(std::uint32_t& code) override {
    if (!ended_) return Fail(ECHILD);
    code = static_cast<std::uint32_t>(exitCode_);
    return true;
  }

  // The process ends with its main thread, so both have the same code.
  bool ChildThreadExitCode(std::uint32_t& code) override { return ChildExitCode(code); }

  void CloseChild() override {
    pid_ = 0;
    ended_ = false;
  }

  std::uint32_t LastError() override { return lastError_; }

  std::optional<Text> ErrorText(std::uint32_t code) override {
    return Text(std::strerror(static_cast<int>(code)));
  }

 private:
  bool Fail(int error) {
    lastError_ = static_cast<std::uint32_t>(error);
    return false;
  }

  pid_t pid_ = 0;
  bool ended_ = false;
  int exitCode_ = 0;
  std::uint32_t lastError_ = 0;
};

}  // namespace

Platform& SystemPlatform() {
  static PosixPlatform platform;
  return platform;
}

}  // namespace drvlaunch
