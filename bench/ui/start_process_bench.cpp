// Benchmark (run by hand): the whole `qvupdate` process from exec to its idle device list and its
// end, on a prepared per-user folder with many versions, against `qvtool db list` of the same
// database as a whole process. Neither the web check nor the device search runs (settings.dat
// turns both off) and nothing is asked at start. Each run is one process of each, in turn; the
// figures are min/median/max of the wall-clock time and of the peak resident memory the kernel
// reports for the process (wait4), and the ratio of the medians.
// Usage: bench_ui_start_process [VERSIONS] [RUNS] [--data FOLDER]   (defaults 10,000 and 9)
// --data: the per-user data folder (XDG_DATA_HOME) is prepared in FOLDER, or reused when it holds
// one already, and kept, so that a profiler can run the programs on it.
#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app_folders.h"
#include "app_state.h"
#include "device_types.h"
#include "temp_dir.h"
#include "version_number.h"
#include "version_package.h"

extern char** environ;

namespace {

constexpr int kDefaultVersions = 10000;
constexpr int kDefaultRuns = 9;
// A run that has not ended by then is stuck (a box waiting for an answer, say).
constexpr unsigned kRunLimitSeconds = 120;

struct Run {
  double ms = 0;
  double peakMB = 0;
};

// Runs a program with its output thrown away and the given variables added to the environment;
// nothing when it cannot start or does not end with exit code 0.
std::optional<Run> RunProcess(const std::vector<std::string>& argv,
                              const std::vector<std::string>& extraEnv) {
  std::vector<std::string> env = extraEnv;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  std::vector<char*> envp, args;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argCopy = argv;
  for (auto& a : argCopy) args.push_back(a.data());
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int failure = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failure != 0) {
    std::fprintf(stderr, "cannot start %s\n", args[0]);
    return std::nullopt;
  }
  int status = 0;
  rusage usage{};
  // A stuck run would hang the benchmark: a watchdog child ends it. The watchdog dies with the
  // benchmark, so it never signals a process id that has been given to another program.
  const pid_t watchdog = fork();
  if (watchdog == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() == 1) _exit(0);
    sleep(kRunLimitSeconds);
    kill(pid, SIGKILL);
    _exit(0);
  }
  wait4(pid, &status, 0, &usage);
  const auto end = std::chrono::steady_clock::now();
  kill(watchdog, SIGKILL);
  waitpid(watchdog, nullptr, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s ended with status %d\n", args[0], status);
    return std::nullopt;
  }
  return Run{std::chrono::duration<double, std::milli>(end - start).count(),
             static_cast<double>(usage.ru_maxrss) / 1024.0};
}

struct Spread {
  double min, median, max;
};

Spread SpreadOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {values.front(), values[values.size() / 2], values.back()};
}

void Print(const char* what, const std::vector<Run>& runs) {
  std::vector<double> ms, mb;
  for (const Run& r : runs) {
    ms.push_back(r.ms);
    mb.push_back(r.peakMB);
  }
  const Spread t = SpreadOf(ms), m = SpreadOf(mb);
  std::printf("%-34s %7.1f / %7.1f / %7.1f ms   peak %5.1f / %5.1f / %5.1f MB\n", what, t.min,
              t.median, t.max, m.min, m.median, m.max);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> numbers;
  std::string kept;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--data") == 0 && i + 1 < argc)
      kept = argv[++i];
    else
      numbers.push_back(std::max(1, std::atoi(argv[i])));
  }
  const int versions = numbers.size() > 0 ? numbers[0] : kDefaultVersions;
  const int runs = numbers.size() > 1 ? numbers[1] : kDefaultRuns;

  qv::test::TempDir temp;
  const std::string data = kept.empty() ? temp.str() + "/data" : kept;
  qv::FolderRoots roots;
  roots.localAppData = data;
  roots.installFolder = QV_PROGRAM_DIR;
  qv::SetFolderRoots(roots);

  // The versions spread over the three models, as a long-kept database would hold them.
  const std::string root = qv::GetAppFolder(qv::AppFolderVersions);
  const bool prepared = std::filesystem::exists(root);
  for (int i = 0; !prepared && i < versions; ++i) {
    const int32_t type = 1 + i % 3;
    qv::test::PackageContents contents = qv::test::TypicalPackage(type);
    contents.image = 100 + i;
    contents.display = std::to_string(contents.image);
    qv::test::MakeVersion(
        root + "/" + qv::DeviceTypeName(type) + "/0001/" + std::to_string(contents.image),
        contents);
  }
  // A returning user of this version who turned off the web check and the search at start.
  qv::AppState state;
  qv::SetDefaultSettings(state);
  state.AutoLocateDevices = false;
  state.AutoWebUpdate = 2;
  state.LastAppVersion = qv::ProgramVersionString();
  state.PortedAppData = true;
  qv::SaveSettings(state);

  const std::vector<std::string> env = {"XDG_DATA_HOME=" + data, "QT_QPA_PLATFORM=offscreen"};
  std::vector<Run> program, list;
  for (int i = 0; i < runs; ++i) {
    const auto started = RunProcess({QVUPDATE_PATH, "--quit-after-start"}, env);
    const auto listed = RunProcess({QVTOOL_PATH, "db", "list", "--root", root}, env);
    if (!started || !listed) return 1;
    program.push_back(*started);
    list.push_back(*listed);
  }
  std::printf("%d versions, %d runs of each (min / median / max)\n", versions, runs);
  Print("qvupdate to the idle window, ended", program);
  Print("qvtool db list", list);
  std::vector<double> programMs, listMs;
  for (int i = 0; i < runs; ++i) {
    programMs.push_back(program[i].ms);
    listMs.push_back(list[i].ms);
  }
  std::printf("ratio of the medians: %.2f (target at most 1.2; peak target at most 45 MB)\n",
              SpreadOf(programMs).median / SpreadOf(listMs).median);
  return 0;
}
