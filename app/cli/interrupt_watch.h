// Ctrl+C as the window's Cancel button: the signal only sets a flag and wakes the event loop,
// which every wait of the core serves, so a wait for a server or an instrument ends at once.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <csignal>
#include <functional>
#include <memory>

namespace qv::cli {

class InterruptWatch {
 public:
  explicit InterruptWatch(std::function<void()> onInterrupt)
      : onInterrupt_(std::move(onInterrupt)) {
    interrupted_ = 0;
    if (pipe2(fds_, O_NONBLOCK | O_CLOEXEC) != 0) {
      fds_[0] = fds_[1] = -1;  // without the pipe the flag alone is seen at the next check
    } else {
      wakeFd_ = fds_[1];
      notifier_ = std::make_unique<QSocketNotifier>(fds_[0], QSocketNotifier::Read);
      QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
        char drained[16];
        while (read(fds_[0], drained, sizeof drained) > 0) {
        }
        onInterrupt_();
      });
    }
    std::signal(SIGINT, OnSignal);
  }
  ~InterruptWatch() {
    std::signal(SIGINT, SIG_DFL);
    wakeFd_ = -1;
    notifier_.reset();
    for (int fd : fds_) {
      if (fd >= 0) close(fd);
    }
  }
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

  static bool interrupted() { return interrupted_ != 0; }

 private:
  static void OnSignal(int) {
    interrupted_ = 1;
    if (wakeFd_ >= 0) {
      const char byte = 1;
      [[maybe_unused]] const ssize_t written = write(wakeFd_, &byte, 1);
    }
  }

  static inline volatile std::sig_atomic_t interrupted_ = 0;
  static inline volatile std::sig_atomic_t wakeFd_ = -1;
  std::function<void()> onInterrupt_;
  int fds_[2] = {-1, -1};
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace qv::cli
