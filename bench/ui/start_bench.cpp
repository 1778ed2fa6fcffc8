// Benchmark (run by hand): the program's start up to the idle device list, with the real windows
// on the offscreen platform, 1,000 versions in the database and three emulated units found by the
// automatic search. The search's prescribed pauses run on virtual time and are reported apart;
// the wall-clock figure is everything else (database load, windows, identification work).
// Usage: bench_ui_start [VERSIONS] [--no-search]   (VERSIONS default 1,000; --no-search: no units
// and no automatic search, the start to an idle window alone). Also prints the peak memory.
#include <sys/resource.h>
#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app_folders.h"
#include "app_state.h"
#include "clock.h"
#include "controller.h"
#include "device_types.h"
#include "emulator.h"
#include "prompts.h"
#include "temp_dir.h"
#include "version_package.h"
#include "view_factory.h"

namespace {

constexpr int kDefaultVersions = 1000;

double PeakResidentMB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  int versions = kDefaultVersions;
  bool search = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-search") == 0)
      search = false;
    else
      versions = std::max(1, std::atoi(argv[i]));
  }
  qv::test::TempDir temp;
  qv::SetFolderRoots({temp.str() + "/local", QV_PROGRAM_DIR});
  qv::ScriptedPrompts prompts;
  if (!qv::CreateAllAppFolders(prompts)) return 1;

  // The versions spread over the three models, as a long-kept database would hold them.
  for (int i = 0; i < versions; ++i) {
    const int32_t type = 1 + i % 3;
    qv::test::PackageContents contents = qv::test::TypicalPackage(type);
    contents.image = 100 + i;
    contents.display = std::to_string(contents.image);
    qv::test::MakeVersion(qv::GetAppFolder(qv::AppFolderVersions) + "/" + qv::DeviceTypeName(type) +
                              "/0001/" + std::to_string(contents.image),
                          contents);
  }

  qv::VirtualClock clock;
  qv::sim::SimPortProvider ports{clock};
  qv::sim::SimFtdi ftdi{clock};
  std::vector<std::unique_ptr<qv::sim::Instrument>> units;
  for (int n = 1; search && n <= 3; ++n) {
    units.push_back(std::make_unique<qv::sim::Instrument>(
        qv::sim::DefaultConfig(static_cast<qv::sim::Model>(n))));
    ports.attach(n, *units.back());
  }

  qv::AppState state;
  qv::SetDefaultSettings(state);
  state.AutoLocateDevices = search;
  state.AutoWebUpdate = 2;
  state.PortedAppData = true;
  qv::ui::QtViewFactory views(state, prompts, clock);

  QElapsedTimer wall;
  wall.start();
  qv::clsQVUpdate controller(
      qv::MakeControllerEnvironment(state, prompts, clock, ports, &ftdi, &views));
  const qint64 wallMs = wall.elapsed();
  int32_t healthy = 0, bad = 0;
  controller.A_GetVersionDataBaseStats(healthy, bad);
  std::printf(
      "start to the idle device list: %lld ms of work (target under 1000 ms) plus %llu ms "
      "of the search's prescribed pauses; %d devices, %d healthy versions, %d bad; peak memory "
      "%.1f MB\n",
      static_cast<long long>(wallMs), static_cast<unsigned long long>(clock.elapsedTotal()),
      controller.prop_NumDevices(), healthy, bad, PeakResidentMB());
  return controller.prop_NumDevices() == (search ? 3 : 0) ? 0 : 1;
}
