/*
 * Starts a program with its standard output on a pipe, reads the pipe until a "ready" line
 * appears, and later ends the program with SIGTERM. A failed start does not throw: ready_ stays
 * false and the caller has to check it. pid_ and out_ go back to -1 once released, so stop() can
 * be called by hand and again by the destructor.
 */
#include "sim_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace qv::test {

namespace {
constexpr int kReadyWaitMs = 10000;
}

SimProcess::SimProcess(const std::string& program, const std::vector<std::string>& args) {
  int pipeFds[2];
  // Close-on-exec keeps both pipe ends out of the child; the copy made on its standard output does
  // not carry that flag.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  // A test that is killed takes its emulated units with it.
  static char exitWithParent[] = "--exit-with-parent";
  std::vector<char*> argv{const_cast<char*>(program.c_str()), exitWithParent};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With the write end still open here, a child that died early would never show as end of file.
  close(pipeFds[1]);
  out_ = pipeFds[0];
  if (rc != 0) {
    pid_ = -1;
    return;
  }
  std::string seen;
  pollfd pfd{out_, POLLIN, 0};
  while (seen.find("ready\n") == std::string::npos && poll(&pfd, 1, kReadyWaitMs) > 0) {
    char buffer[256];
    const ssize_t n = read(out_, buffer, sizeof buffer);
    if (n <= 0) break;
    // The pieces are joined because "ready" may arrive split over two reads.
    seen.append(buffer, static_cast<size_t>(n));
  }
  ready_ = seen.find("ready\n") != std::string::npos;
}

void SimProcess::stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    rusage usage{};
    wait4(pid_, nullptr, 0, &usage);
    // Seconds and microseconds both become milliseconds: 1 s and 250000 us give 1250.
    cpuMs_ = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
             (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
    pid_ = -1;
  }
  if (out_ >= 0) {
    close(out_);
    out_ = -1;
  }
}

SimProcess::~SimProcess() {
  stop();
}

}  // namespace qv::test
