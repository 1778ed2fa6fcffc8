// Loading version databases of 1,000, 10,000 and 50,000 versions against the file-system floor,
// `qvtool db list` against a plain lister, searching one, and reading hostile setup.dat files.
// Run: bench_versiondb [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <random>

#include "device_types.h"
#include "run_program.h"
#include "setup_dat.h"
#include "version_db.h"

namespace fs = std::filesystem;

namespace {

constexpr int kIdsPerModel = 5;
const char* const kModels[] = {"QV-3310", "QV-4480", "QV-3360"};
const char* const kFiles[] = {"boot.x", "main.x", "init.apf"};

std::string SetupDat(const char* model, const std::string& id, int image) {
  return "[VERSION]\r\n1\r\n[DEVICE]\r\nType=" + std::string(model) + "\r\nID=" + id +
         "\r\nIDName=Unit " + id + "\r\nImage=" + std::to_string(image) + "\r\nDisplayVersion=V" +
         std::to_string(image) +
         "\r\n[FILES]\r\nboot.x|64\r\nmain.x|128\r\ninit.apf|32\r\n[BOOT]\r\nboot.x\r\n"
         "[APPLICATION]\r\n1|Main|main.x\r\n[SCRIPT]\r\ninit.apf\r\n[FINALIZE]\r\n"
         "DISPLAY%Done\r\nWAIT%100\r\n[NOTES]\r\nGenerated\r\n";
}

void WriteFile(const fs::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// A generated database of the given number of versions (3 models, several ID codes, each
// version with setup.dat and 3 files), created once and removed at exit.
class GeneratedRoot {
 public:
  explicit GeneratedRoot(int versions) {
    std::random_device rd;
    root_ = fs::temp_directory_path() / ("qvbench-" + std::to_string(rd()));
    for (int v = 0; v < versions; ++v) {
      const int model = v % 3;
      const std::string id = "000" + std::to_string(1 + (v / 3) % kIdsPerModel);
      const int image = 1 + v / (3 * kIdsPerModel);
      const std::string release = v % 7 == 0 ? " Beta" : "";
      const fs::path folder = root_ / kModels[model] / id / (std::to_string(image) + release);
      fs::create_directories(folder);
      WriteFile(folder / "setup.dat", SetupDat(kModels[model], id, image));
      WriteFile(folder / "boot.x", std::string(64, 'b'));
      WriteFile(folder / "main.x", std::string(128, 'm'));
      WriteFile(folder / "init.apf", std::string(32, 'i'));
    }
  }
  ~GeneratedRoot() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  std::string path() const { return root_.string(); }

 private:
  fs::path root_;
};

const GeneratedRoot& Root(int versions) {
  static std::map<int, std::unique_ptr<GeneratedRoot>> roots;
  auto& root = roots[versions];
  if (!root) root = std::make_unique<GeneratedRoot>(versions);
  return *root;
}

double ResidentMB() {
  long pages = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

double PeakResidentMB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The least any load must do: list the three folder levels, read each setup.dat once and
// state each file it lists (the names are known here, so nothing is parsed).
size_t FileSystemFloor(const std::string& root) {
  size_t bytes = 0;
  char buffer[4096];
  for (const auto& model : fs::directory_iterator(root)) {
    for (const auto& id : fs::directory_iterator(model.path())) {
      for (const auto& version : fs::directory_iterator(id.path())) {
        const std::string folder = version.path().string() + "/";
        const int fd = ::open((folder + "setup.dat").c_str(), O_RDONLY | O_CLOEXEC);
        for (ssize_t n; fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0;) bytes += n;
        if (fd >= 0) ::close(fd);
        struct stat st {};
        for (const char* file : kFiles) {
          if (::stat((folder + file).c_str(), &st) == 0) bytes += st.st_size > 0;
        }
      }
    }
  }
  return bytes;
}

double MillisecondsOf(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

double Least(const std::vector<double>& v) {
  return *std::min_element(v.begin(), v.end());
}

double Most(const std::vector<double>& v) {
  return *std::max_element(v.begin(), v.end());
}

// Several runs of a few iterations each, reported as their mean, median, min and max.
void RepeatedRuns(benchmark::internal::Benchmark* b) {
  b->Iterations(3)
      ->Repetitions(5)
      ->ComputeStatistics("min", Least)
      ->ComputeStatistics("max", Most)
      ->ReportAggregatesOnly(true)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}

// The database load against the file-system floor on the same folders, alternately in each
// iteration; the time reported is the load's, the ratio is load / floor. The second argument is
// the threads the load reads on (0: as many as the machine gives it).
void BM_LoadAgainstFloor(benchmark::State& state) {
  const std::string root = Root(static_cast<int>(state.range(0))).path();
  int32_t healthy = 0, unhealthy = 0;
  double treeMB = 0, floorMs = 0, loadMs = 0;
  for (auto _ : state) {
    floorMs += MillisecondsOf([&] { benchmark::DoNotOptimize(FileSystemFloor(root)); });
    auto db = std::make_unique<qv::clsVersionDB>();
    db->prop_LoadThreads(static_cast<unsigned>(state.range(1)));
    const double before = ResidentMB();
    std::string message;
    const double ms = MillisecondsOf([&] {
      if (!db->A_LoadDatabase(root, message)) state.SkipWithError(message.c_str());
    });
    loadMs += ms;
    state.SetIterationTime(ms / 1000.0);
    treeMB = std::max(treeMB, ResidentMB() - before);
    healthy = db->A_GetNumHealthyVersions(unhealthy);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["healthy"] = healthy;
  state.counters["unhealthy"] = unhealthy;
  state.counters["floor_ms"] = floorMs / n;
  state.counters["load_ms"] = loadMs / n;
  state.counters["ratio"] = loadMs / floorMs;
  state.counters["tree_MB"] = treeMB;
  state.counters["peak_rss_MB"] = PeakResidentMB();
}
BENCHMARK(BM_LoadAgainstFloor)->ArgsProduct({{1000, 10000, 50000}, {1, 0}})->Apply(RepeatedRuns);

// What a listing cannot do without: list the three folder levels, read each setup.dat once and
// print the names; with health, also state each file, as a listing that shows each version's
// health must. Run in its own process, as `bench_versiondb --plain-list ROOT` or
// `bench_versiondb --health-list ROOT`.
void PlainList(const std::string& root, bool health) {
  std::string out;
  std::string content;
  char buffer[4096];
  struct stat st {};
  for (const auto& model : fs::directory_iterator(root)) {
    out += model.path().filename().string() + '\n';
    for (const auto& id : fs::directory_iterator(model.path())) {
      out += "  " + id.path().filename().string() + '\n';
      for (const auto& version : fs::directory_iterator(id.path())) {
        content.clear();
        const int fd = ::open((version.path() / "setup.dat").c_str(), O_RDONLY | O_CLOEXEC);
        for (ssize_t n; fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0;)
          content.append(buffer, static_cast<size_t>(n));
        if (fd >= 0) ::close(fd);
        int files = 0;
        for (const char* file : kFiles) {
          if (health) files += ::stat((version.path() / file).c_str(), &st) == 0;
        }
        out += "    " + version.path().filename().string() + ' ' + std::to_string(content.size()) +
               ' ' + std::to_string(files) + '\n';
      }
    }
  }
  std::cout << out;
}

constexpr const char* kPlainListSwitch = "--plain-list";
constexpr const char* kHealthListSwitch = "--health-list";

double MillisecondsOfProgram(const std::string& program, const std::vector<std::string>& args,
                             benchmark::State& state) {
  qv::test::ProgramResult result;
  const double ms = MillisecondsOf([&] { result = qv::test::RunProgram(program, args); });
  if (result.exitCode != 0) state.SkipWithError((program + " failed: " + result.err).c_str());
  return ms;
}

// `qvtool db list` against the plain lister and the lister that also states each file, on the
// same folders, all as programs whose output is read through a pipe, in turn in each iteration;
// the time reported is qvtool's. ratio is qvtool / plain lister, health_ratio the health
// lister / plain lister (what showing health costs at the least), ratio_to_health qvtool /
// health lister.
void BM_DbListAgainstPlainLister(benchmark::State& state) {
  const std::string root = Root(static_cast<int>(state.range(0))).path();
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  double plainMs = 0, healthMs = 0, listMs = 0;
  for (auto _ : state) {
    plainMs += MillisecondsOfProgram(self, {kPlainListSwitch, root}, state);
    healthMs += MillisecondsOfProgram(self, {kHealthListSwitch, root}, state);
    const double ms = MillisecondsOfProgram(QVTOOL_PATH, {"db", "list", "--root", root}, state);
    listMs += ms;
    state.SetIterationTime(ms / 1000.0);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["plain_ms"] = plainMs / n;
  state.counters["health_ms"] = healthMs / n;
  state.counters["list_ms"] = listMs / n;
  state.counters["ratio"] = listMs / plainMs;
  state.counters["health_ratio"] = healthMs / plainMs;
  state.counters["ratio_to_health"] = listMs / healthMs;
}
BENCHMARK(BM_DbListAgainstPlainLister)->Arg(1000)->Arg(10000)->Arg(50000)->Apply(RepeatedRuns);

void BM_CompatibleVersionsSorted(benchmark::State& state) {
  qv::clsVersionDB db;
  std::string message;
  if (!db.A_LoadDatabase(Root(10000).path(), message)) state.SkipWithError(message.c_str());
  size_t found = 0;
  for (auto _ : state) {
    const auto list = db.A_GetCompatibleVersionsBySearch(qv::kDeviceQV4480, "0003", true, true);
    found = list.size();
    benchmark::DoNotOptimize(list.data());
  }
  state.counters["versions"] = static_cast<double>(found);
}
BENCHMARK(BM_CompatibleVersionsSorted)->Unit(benchmark::kMicrosecond);

// setup.dat texts just under 1 MiB (the largest read) built to be slow: lines of a space in
// VERSION and BOOT, whose line ends are removed, and APPLICATION lines that each name the
// last of many setup files.
std::string HostileSetupDat(int64_t kind) {
  constexpr size_t kBytes = qv::kMaxSetupDatBytes - 1024;  // within the cap with the headers
  std::string lines;
  const std::string device =
      "[DEVICE]\r\nType=QV-3310\r\nID=0001\r\nIDName=U\r\nImage=1\r\nDisplayVersion=V\r\n";
  const std::string tail = "[SCRIPT]\r\n[FINALIZE]\r\n";
  if (kind == 0) {
    while (lines.size() < kBytes) lines += " \r\n";
    return "[VERSION]\r\n1\r\n" + lines + device +
           "[FILES]\r\nb.x|1\r\n[BOOT]\r\nb.x\r\n[APPLICATION]\r\n" + tail;
  }
  if (kind == 1) {
    while (lines.size() < kBytes) lines += " \r\n";
    return "[VERSION]\r\n1\r\n" + device + "[FILES]\r\nb.x|1\r\n[BOOT]\r\nb.x\r\n" + lines +
           "[APPLICATION]\r\n" + tail;
  }
  std::string files;
  for (int i = 0; files.size() < kBytes / 2; ++i) files += "f" + std::to_string(i) + "|1\r\n";
  while (lines.size() < kBytes / 2) lines += "1|T|zz\r\n";
  return "[VERSION]\r\n1\r\n" + device + "[FILES]\r\n" + files + "zz|1\r\n[BOOT]\r\nzz\r\n" +
         "[APPLICATION]\r\n" + lines + tail;
}

void BM_ReadHostileSetupDat(benchmark::State& state) {
  const fs::path file = fs::temp_directory_path() / ("qvbench-setup-" + std::to_string(getpid()));
  WriteFile(file, HostileSetupDat(state.range(0)));
  std::string message;
  for (auto _ : state) {
    const auto handle = qv::clsSetupDat().AReadFile(file.string(), message);
    benchmark::DoNotOptimize(handle.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(fs::file_size(file)));
  fs::remove(file);
}
BENCHMARK(BM_ReadHostileSetupDat)
    ->ArgName("version_boot_lookups")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 &&
      (std::string(argv[1]) == kPlainListSwitch || std::string(argv[1]) == kHealthListSwitch)) {
    PlainList(argv[2], std::string(argv[1]) == kHealthListSwitch);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
