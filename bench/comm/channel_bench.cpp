// Channel throughput and idle cost on the real serial path: QSerialPort on a pseudo-terminal,
// the peer on the master side.
//   round trips: a peer that answers every line at once; target at least 5,000 per second.
//   USB round trips: the same through the D2XX layer, the converter a fake sysfs entry whose tty
//   is the pseudo-terminal.
//   silent wait: one command to a peer that never answers, 10 s time-out; target under 1% of a
//   core for the host process.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "com_generic.h"
#include "fake_sysfs.h"
#include "qt_event_pump.h"
#include "qt_serial_port.h"
#include "tty_ftdi.h"

namespace {

using namespace qv;

struct Pty {
  Pty() {
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return;
    slavePath = ::ttyname(slave);
    ::close(slave);
    termios t{};
    ::tcgetattr(master, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(master, TCSANOW, &t);
  }
  ~Pty() {
    if (master >= 0) ::close(master);
  }
  int master = -1;
  std::string slavePath;
};

// Answers every carriage-return-ended line with "OK\r" as soon as it has arrived.
class Responder {
 public:
  explicit Responder(int fd) : fd_(fd), thread_([this] { run(); }) {}
  ~Responder() {
    stop_ = true;
    thread_.join();
  }

 private:
  void run() {
    char buffer[4096];
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      for (ssize_t i = 0; i < n; ++i) {
        if (buffer[i] == '\r') [[maybe_unused]]
          auto w = ::write(fd_, "OK\r", 3);
      }
    }
  }
  int fd_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

double CpuSeconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Opens the channel with settings and sends "?FV" once per iteration, expecting "OK".
void RoundTrips(benchmark::State& state, cls_QVComGeneric& channel, const std::string& settings) {
  std::string err, response;
  if (!channel.A_ComOpen(settings, err)) {
    state.SkipWithError(err.c_str());
    return;
  }
  for (auto _ : state) {
    if (!channel.A_ComSendText("?FV", response, true, err, "OK")) {
      state.SkipWithError(err.c_str());
      return;
    }
  }
  channel.A_ComClose();
  state.SetItemsProcessed(state.iterations());
}

void BM_CommandRoundTrip(benchmark::State& state) {
  Pty pty;
  Responder peer(pty.master);
  QtEventPump pump;
  SystemClock clock(&pump);
  QtSerialPortProvider ports(ComPortMap::Build("COM1=" + pty.slavePath, "", {}));
  cls_QVComGeneric channel(clock, ports);
  RoundTrips(state, channel, "LINK=COM1\r\nBAUD=115200\r\nTIMEOUT=1000");
}
BENCHMARK(BM_CommandRoundTrip)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();

void BM_UsbCommandRoundTrip(benchmark::State& state) {
  Pty pty;
  Responder peer(pty.master);
  // One FTDI converter, serial number "FT000001", whose tty leads to the pseudo-terminal.
  test::TempDir dir;
  test::FakeSysfs sysfs(dir);
  sysfs.addUsbTty("ttyUSB0", "ftdi_sio", "1-1", "FT000001", "FT232R USB UART");
  std::filesystem::create_directories(dir.path() / "dev");
  std::filesystem::create_symlink(pty.slavePath, dir.path() / "dev/ttyUSB0");
  TtyFtdi usb(sysfs.root(), dir.str() + "/dev");
  QtEventPump pump;
  SystemClock clock(&pump);
  QtSerialPortProvider ports(ComPortMap::Build("", "", {}));
  cls_QVComGeneric channel(clock, ports, &usb);
  RoundTrips(state, channel, "LINK=USB-FT000001\r\nTIMEOUT=1000");
}
BENCHMARK(BM_UsbCommandRoundTrip)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();

void BM_SilentPeerWait(benchmark::State& state) {
  Pty pty;  // nobody reads or answers on the master side
  QtEventPump pump;
  SystemClock clock(&pump);
  QtSerialPortProvider ports(ComPortMap::Build("COM1=" + pty.slavePath, "", {}));
  cls_QVComGeneric channel(clock, ports);
  std::string err, response;
  if (!channel.A_ComOpen("LINK=COM1\r\nTIMEOUT=10000", err)) {
    state.SkipWithError(err.c_str());
    return;
  }
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    const double cpuStart = CpuSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    channel.A_ComSendText("?HS2", response, true, err);
    cpu += CpuSeconds() - cpuStart;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  }
  state.counters["cpu_percent_of_core"] = 100.0 * cpu / wall;
  state.counters["wait_s"] = wall / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SilentPeerWait)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
