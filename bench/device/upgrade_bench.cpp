// Times a full QV-3310 upgrade through QSerialPort and qvsim (pseudo-terminal, wire timing) and
// compares it with the least time possible: every byte, each way, at the line speed of its
// moment, the pauses the upgrade prescribes and the emulated unit's own delays. Also reports the
// CPU time of the host and of qvsim.
#include <sys/resource.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <utility>

#include "app_folders.h"
#include "com_generic.h"
#include "com_port_map.h"
#include "device_models.h"
#include "firm_version.h"
#include "port_probe.h"
#include "prompts.h"
#include "qt_event_pump.h"
#include "qt_serial_port.h"
#include "sim_process.h"
#include "temp_dir.h"
#include "version_package.h"

namespace {

namespace fs = std::filesystem;
using qv::test::TekHexProgram;

// Pauses of a QV-3310 upgrade: the boot speed change (250), the boot start (1500), the boost
// after the boot (100), the restart (3000), the boost after it (100), the intercept (200), the
// script's WAIT (1000); each pause lasts one tick longer than asked.
constexpr double kHostPausesMs = 250 + 1500 + 100 + 3000 + 100 + 200 + 1000 + 7;
// The emulated QV-3310: each answer after 1 ms; its bootloader starts 400 ms after a restart.
constexpr double kAnswerDelayMs = 1;
constexpr double kBootDelayMs = 400;
constexpr const char* kMarker = "BENCH";
constexpr const char* kBootBanner = "ABL1";

std::shared_ptr<qv::clsFirmVersion> MakePackage(const std::string& folder) {
  fs::create_directories(folder);
  qv::clsSetupDat1 setup;
  std::string error;
  auto add = [&](const std::string& name, const std::string& text) {
    std::ofstream(folder + "/" + name, std::ios::binary) << text;
    setup.AAddSetupFile(name, static_cast<int32_t>(text.size()), error);
  };
  setup.ASetDeviceSectionInfo(1, "0001", "Standard", 103, "1.03A", error);
  add("BOOT.X", TekHexProgram(64, 0x8000));
  setup.A_SetBootFile("BOOT.X", error);
  add("3310R103A.X", TekHexProgram(256, 0x10000));
  add("3310R103B.X", TekHexProgram(128, 0x20000));
  setup.A_AddAppFile(1, "QV-3310 Main Application", "3310R103A.X", error);
  setup.A_AddAppFile(2, "Line Tests", "3310R103B.X", error);
  add("TESTS.APF", "196613\r\n1\r\n0,-1,3,5\r\nTests\r\n");
  setup.A_AddScriptFile("TESTS.APF", error);
  setup.prop_Finalization(
      "DISPLAY%Configuring Bootloader\r\nCOMMAND%>HN16=0%OK\r\nCOMMAND%>HN17=0%OK\r\n"
      "WAIT%1000\r\n");
  setup.AWriteFile(folder + "/setup.dat", error);
  auto version = std::make_shared<qv::clsFirmVersion>();
  if (!version->A_LoadVersionFromPath(folder, "")) {
    std::cerr << version->prop_CorruptionMessage() << '\n';
    return nullptr;
  }
  return version;
}

// Bytes on the line after the marker command, by direction and speed, from qvsim's log.
struct Traffic {
  long toUnit9600 = 0, toUnit115200 = 0, fromUnit9600 = 0, fromUnit115200 = 0;
  long answers = 0;  // each one the unit's answer delay late

  static double WireMs(long at9600, long at115200) {
    return at9600 * 10000.0 / 9600 + at115200 * 10000.0 / 115200;
  }
  double toUnitMs() const { return WireMs(toUnit9600, toUnit115200); }
  double fromUnitMs() const { return WireMs(fromUnit9600, fromUnit115200); }
};

Traffic ReadTraffic(const std::string& logPath) {
  Traffic t;
  std::ifstream in(logPath);
  std::string line;
  bool counting = false, markerAnswer = false;
  int baud = 9600;  // the unit waits in its bootloader when the marker comes
  while (std::getline(in, line)) {
    const size_t ms = line.find(" ms ");
    if (ms == std::string::npos || line.size() < ms + 6) continue;
    const char mark = line[ms + 4];
    const std::string text = line.substr(ms + 6);
    if (!counting) {
      counting = markerAnswer = mark == '>' && text == kMarker;
      continue;
    }
    if (mark == '*') {
      if (text.starts_with("line speed ")) {
        baud = std::stoi(text.substr(11));
      } else if (text == "restart" || text == "switched on" || text.starts_with("starting ")) {
        baud = 9600;
      }
      continue;
    }
    if (mark == '<' && std::exchange(markerAnswer, false)) continue;  // sent before timing
    const long bytes = static_cast<long>(text.size()) + 1;            // and its carriage return
    const bool slow = baud == 9600;
    if (mark == '>') {
      (slow ? t.toUnit9600 : t.toUnit115200) += bytes;
    } else {
      (slow ? t.fromUnit9600 : t.fromUnit115200) += bytes;
      if (text != kBootBanner) ++t.answers;
    }
  }
  return t;
}

double CpuMs(const rusage& u) {
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 +
         (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

double CpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return CpuMs(u);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const qv::test::TempDir temp;
  const fs::path& dir = temp.path();
  qv::SetFolderRoots({(dir / "data").string(), (dir / "install").string()});
  qv::ScriptedPrompts prompts;
  qv::CreateAllAppFolders(prompts);
  auto version = MakePackage((dir / "103").string());
  if (!version) return 1;

  const std::string link = (dir / "com3").string(), log = (dir / "traffic.log").string();
  qv::test::SimProcess sim(QVSIM_PATH,
                           {"--wire-timing", "--model", "QV-3310", "--link", link, "--log", log});
  if (!sim.ready()) return 1;

  int rc = 1;
  {
    qv::QtEventPump pump;
    qv::SystemClock clock(&pump);
    qv::QtSerialPortProvider ports(qv::ComPortMap::Build("COM3=" + link, "", {}));
    auto com = std::make_shared<qv::cls_QVComGeneric>(clock, ports);
    std::string error, answer;
    const int32_t type = qv::ProbePort(*com, "COM3", error);
    auto device = qv::CreateDevice(type, prompts);
    if (device) {
      device->AInitializeCom(com);
      device->ASetFirmwareForUpgrade(version, false);
      com->A_ComSendText(kMarker, answer, true, error);
      const double cpu0 = CpuMs();
      const auto t0 = std::chrono::steady_clock::now();
      device->AUpgradeUnit(nullptr, "");
      const double wallMs =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      const double cpuMs = CpuMs() - cpu0;
      std::string message;
      const int32_t status = device->propDeviceStatus(message);
      device.reset();
      sim.stop();
      const double simCpuMs = sim.cpuMs();
      const Traffic traffic = ReadTraffic(log);
      const double unitMs = traffic.answers * kAnswerDelayMs + kBootDelayMs;
      const double bound = traffic.toUnitMs() + traffic.fromUnitMs() + kHostPausesMs + unitMs;
      std::printf("QV-3310 upgrade over qvsim with wire timing: status %d (%s)\n", status,
                  message.c_str());
      std::printf("  total             %9.0f ms  (%+.1f %% against the bound)\n", wallMs,
                  100.0 * (wallMs - bound) / bound);
      std::printf("  bound             %9.0f ms\n", bound);
      std::printf("    wire to unit    %9.0f ms  (%ld bytes at 9600, %ld at 115200)\n",
                  traffic.toUnitMs(), traffic.toUnit9600, traffic.toUnit115200);
      std::printf("    wire from unit  %9.0f ms  (%ld bytes at 9600, %ld at 115200)\n",
                  traffic.fromUnitMs(), traffic.fromUnit9600, traffic.fromUnit115200);
      std::printf("    host pauses     %9.0f ms\n", kHostPausesMs);
      std::printf("    unit delays     %9.0f ms  (%ld answers, one bootloader start)\n", unitMs,
                  traffic.answers);
      std::printf("  host CPU          %9.0f ms  (%.1f %% of the wall time)\n", cpuMs,
                  100.0 * cpuMs / wallMs);
      std::printf("  qvsim CPU         %9.0f ms  (its whole run)\n", simCpuMs);
      rc = status == qv::kStatusUpdated ? 0 : 1;
    }
  }
  return rc;
}
