/*
 * Runs one poll loop that joins hosts on pseudo-terminals to emulated instruments in real time.
 * Host bytes read from a master go to the instrument at once, or through the unit's HostLine when
 * wire timing is on. Answers wait in a queue sorted by arrival time and are written to the master
 * when due, garbled if the speeds differ. Instruments are added before run, which sizes its poll
 * list once and starts them. Times count from the runner's construction, in microseconds here and
 * in milliseconds at the instruments.
 */
#include "pty_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "line_speed.h"

namespace qv::sim {

namespace {

uint64_t SteadyNs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

// Reads errno, so it belongs directly after the failed call, before another call can overwrite it.
std::string SystemError(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

}  // namespace

struct PtyRunner::Unit {
  struct Arrival {
    uint64_t atUs;
    std::string bytes;
    int32_t baud;
  };

  Instrument* instrument = nullptr;
  int master = -1;
  int slave = -1;  // held open so the master never sees a hang-up between hosts
  std::string link;
  HostLine toUnit;              // wire timing: the host's bytes still on the line
  std::deque<Arrival> pending;  // the unit's bytes, by arrival at the host
  uint64_t lineFreeAtUs = 0;    // wire timing: when the unit's last byte has arrived
  // Index of the first traffic entry not yet passed to the trace callback.
  size_t traced = 0;

  // Also cleans up after an add that fails halfway. The link is removed only if add recorded it
  // here, so a file that add refused to replace stays.
  ~Unit() {
    if (master >= 0) ::close(master);
    if (slave >= 0) ::close(slave);
    if (!link.empty()) ::unlink(link.c_str());
  }
};

int32_t BaudOfTerminal(int fd) {
  termios settings{};
  if (::tcgetattr(fd, &settings) != 0) return 0;
  // The B constants are codes that need not equal the speed they name, hence the table.
  static const std::pair<speed_t, int32_t> kSpeeds[] = {
      {B1200, 1200},     {B2400, 2400},     {B4800, 4800},     {B9600, 9600},
      {B19200, 19200},   {B38400, 38400},   {B57600, 57600},   {B115200, 115200},
      {B230400, 230400}, {B460800, 460800}, {B921600, 921600},
  };
  const speed_t speed = ::cfgetospeed(&settings);
  for (const auto& [code, baud] : kSpeeds) {
    if (code == speed) return baud;
  }
  return 0;
}

PtyRunner::PtyRunner(Options options) : options_(std::move(options)), startNs_(SteadyNs()) {}

PtyRunner::~PtyRunner() = default;

uint64_t PtyRunner::nowUs() const {
  return (SteadyNs() - startNs_) / 1000;
}

bool PtyRunner::add(Instrument& instrument, const std::string& linkPath, std::string& slavePath,
                    std::string& error) {
  auto unit = std::make_unique<Unit>();
  unit->instrument = &instrument;
  // O_NONBLOCK lets the read loop in run end once the pty is drained, and keeps a write to a full
  // pty from stalling the other units.
  unit->master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (unit->master < 0 || ::grantpt(unit->master) != 0 || ::unlockpt(unit->master) != 0) {
    error = SystemError("cannot create a pseudo-terminal");
    return false;
  }
  const char* name = ::ptsname(unit->master);
  if (!name) {
    error = SystemError("cannot name the pseudo-terminal");
    return false;
  }
  slavePath = name;
  unit->slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios settings{};
  if (unit->slave < 0 || ::tcgetattr(unit->slave, &settings) != 0) {
    error = SystemError("cannot open " + slavePath);
    return false;
  }
  // Raw until a host sets its own mode: no echo back into the instrument, no line editing.
  ::cfmakeraw(&settings);
  ::cfsetispeed(&settings, B9600);
  ::cfsetospeed(&settings, B9600);
  ::tcsetattr(unit->slave, TCSANOW, &settings);
  if (!linkPath.empty()) {
    // lstat looks at the link itself, so a link left over from an earlier run is replaced even
    // when its target is gone.
    struct stat existing {};
    if (::lstat(linkPath.c_str(), &existing) == 0) {
      if (!S_ISLNK(existing.st_mode)) {
        error = "will not replace " + linkPath + ": not a symbolic link";
        return false;
      }
      ::unlink(linkPath.c_str());
    }
    if (::symlink(slavePath.c_str(), linkPath.c_str()) != 0) {
      error = SystemError("cannot link " + linkPath);
      return false;
    }
    unit->link = linkPath;
  }
  units_.push_back(std::move(unit));
  return true;
}

void PtyRunner::serve(Unit& unit, size_t index, uint64_t nowUs) {
  Instrument& instrument = *unit.instrument;
  // Host bytes that are due go in first, so answers they cause are collected by takeOutput in the
  // same pass.
  unit.toUnit.serve(instrument, nowUs / 1000);
  for (auto& sent : instrument.takeOutput()) {
    uint64_t arrivalUs = std::max(sent.atMs * 1000, nowUs);
    if (options_.wireTiming) {
      // An answer starts when the line is free: ready at 3000 us with the line busy until 5000, 10
      // bytes at 9600 baud arrive at 5000 + 10417 = 15417.
      arrivalUs = std::max(arrivalUs, unit.lineFreeAtUs) + WireTimeUs(sent.bytes.size(), sent.baud);
      unit.lineFreeAtUs = arrivalUs;
    }
    unit.pending.push_back({arrivalUs, std::move(sent.bytes), sent.baud});
  }
  // The sort must be stable: answers with equal arrival times have to reach the host in the order
  // the instrument sent them.
  std::stable_sort(unit.pending.begin(), unit.pending.end(),
                   [](const Unit::Arrival& a, const Unit::Arrival& b) { return a.atUs < b.atUs; });
  while (!unit.pending.empty() && unit.pending.front().atUs <= nowUs) {
    const Unit::Arrival& sent = unit.pending.front();
    // The host's speed is read at delivery, so a host that changes speed while an answer is
    // pending receives it at the new setting.
    const std::string bytes = AcrossLine(sent.bytes, sent.baud, BaudOfTerminal(unit.master));
    // With nobody reading and the pty full the rest is lost, as on a wire with no listener.
    const ssize_t written = ::write(unit.master, bytes.data(), bytes.size());
    static_cast<void>(written);
    unit.pending.pop_front();
  }
  const auto& traffic = instrument.traffic();
  for (; unit.traced < traffic.size(); ++unit.traced) {
    if (options_.trace) options_.trace(index, traffic[unit.traced]);
  }
}

void PtyRunner::run(const volatile std::sig_atomic_t& stop) {
  // The signals stay blocked outside ppoll, which swaps in the waiting mask atomically. Otherwise
  // a signal landing between the test of stop and the wait would set its flag unnoticed until the
  // wait timed out.
  sigset_t blocked, original, waiting;
  sigemptyset(&blocked);
  for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGUSR1}) sigaddset(&blocked, signal);
  ::sigprocmask(SIG_BLOCK, &blocked, &original);
  waiting = original;
  for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGUSR1}) sigdelset(&waiting, signal);

  const uint64_t start = nowUs() / 1000;
  for (auto& unit : units_) unit->instrument->start(start);
  std::vector<pollfd> fds(units_.size());
  while (!stop) {
    const uint64_t now = nowUs();
    if (options_.powerCycle && *options_.powerCycle) {
      *options_.powerCycle = 0;
      for (auto& unit : units_) {
        unit->instrument->powerOff(now / 1000);
        unit->instrument->powerOn(now / 1000);
      }
    }
    // Sleeps one second at most; timers, host bytes still on the line and pending answers can
    // shorten that.
    uint64_t wake = now + 1000000;
    for (size_t i = 0; i < units_.size(); ++i) {
      Unit& unit = *units_[i];
      serve(unit, i, now);
      if (const auto due = unit.instrument->nextTimerMs()) wake = std::min(wake, *due * 1000);
      if (const auto due = unit.toUnit.nextDueMs()) wake = std::min(wake, *due * 1000);
      if (!unit.pending.empty()) wake = std::min(wake, unit.pending.front().atUs);
      fds[i] = {unit.master, POLLIN, 0};
    }
    // A due time already past gives a zero wait instead of wrapping the unsigned difference.
    const uint64_t waitUs = wake > now ? wake - now : 0;
    const timespec timeout{static_cast<time_t>(waitUs / 1000000),
                           static_cast<long>(waitUs % 1000000) * 1000L};
    // Covers both a timeout and a signal; either way the next round tests the flags and serves
    // what has come due.
    if (::ppoll(fds.data(), fds.size(), &timeout, &waiting) <= 0) continue;
    for (size_t i = 0; i < units_.size(); ++i) {
      if (!(fds[i].revents & POLLIN)) continue;
      Unit& unit = *units_[i];
      char buffer[4096];
      ssize_t got;
      while ((got = ::read(unit.master, buffer, sizeof buffer)) > 0) {
        const std::string bytes(buffer, static_cast<size_t>(got));
        if (options_.wireTiming) {
          unit.toUnit.send(nowUs(), bytes, BaudOfTerminal(unit.master));
        } else {
          unit.instrument->receive(nowUs() / 1000, bytes, BaudOfTerminal(unit.master));
        }
      }
    }
  }
  ::sigprocmask(SIG_SETMASK, &original, nullptr);
}

}  // namespace qv::sim
