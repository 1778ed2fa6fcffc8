// A pseudo-terminal pair: the program under test opens the slave by its path, the test plays the
// instrument on the master. The master can answer every line from the event loop.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace qv::test {

class PtyPair {
 public:
  PtyPair() {
    int slave = -1;
    if (::openpty(&master_, &slave, nullptr, nullptr, nullptr) != 0) return;
    slavePath_ = ::ttyname(slave);
    ::close(slave);  // the program under test opens it by name
    termios t{};
    ::tcgetattr(master_, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(master_, TCSANOW, &t);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~PtyPair() { hangUp(); }
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool ok() const { return master_ >= 0 && !slavePath_.empty(); }
  int master() const { return master_; }
  const std::string& slavePath() const { return slavePath_; }

  void write(const std::string& bytes) const {
    [[maybe_unused]] auto n = ::write(master_, bytes.data(), bytes.size());
  }
  // What the program sent, collected for up to waitMs until it holds `until`.
  std::string read(const std::string& until = "", int waitMs = 2000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (true) {
      char buffer[4096];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n > 0) received_.append(buffer, static_cast<size_t>(n));
      if (!until.empty() && received_.find(until) != std::string::npos) break;
      if (std::chrono::steady_clock::now() >= deadline) break;
      pollfd p{master_, POLLIN, 0};
      ::poll(&p, 1, 10);
    }
    std::string taken;
    taken.swap(received_);
    return taken;
  }
  // Answers every carriage-return-ended line with answer(line), from the event loop.
  void respond(std::function<std::string(const std::string&)> answer) {
    answer_ = std::move(answer);
    notifier_ = std::make_unique<QSocketNotifier>(master_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
      char buffer[4096];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) return;
      received_.append(buffer, static_cast<size_t>(n));
      for (size_t cr; (cr = received_.find('\r')) != std::string::npos;) {
        const std::string line = received_.substr(0, cr);
        received_.erase(0, cr + 1);
        write(answer_(line));
      }
    });
  }
  speed_t speed() const {
    termios t{};
    ::tcgetattr(master_, &t);
    return ::cfgetospeed(&t);
  }
  void hangUp() {
    notifier_.reset();
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

 private:
  int master_ = -1;
  std::string slavePath_;
  std::string received_;
  std::function<std::string(const std::string&)> answer_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace qv::test
