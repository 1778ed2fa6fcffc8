/*
 * Implements waiting twice: on the system's steady clock, and on a counter that jumps between
 * scheduled events. Both serveFor loops test done() before the time-out, so a condition already
 * true succeeds even with a zero limit.
 */
#include "clock.h"

#include <chrono>
#include <thread>

namespace qv {

uint32_t SystemClock::nowMs() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  return static_cast<uint32_t>(ms.count());
}

void SystemClock::sleepMs(uint32_t ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool SystemClock::serveFor(uint32_t maxMs, const std::function<bool()>& done) {
  const uint32_t start = nowMs();
  while (true) {
    if (done && done()) return true;
    // Unsigned subtraction survives the wrap: from 4294967290 to 4 gives 10.
    const uint32_t elapsed = nowMs() - start;
    if (elapsed >= maxMs) {
      // One last pass so that a zero-length serve still delivers what is already pending.
      if (pump_ && maxMs == 0) pump_->processEvents(0);
      return done && done();
    }
    const uint32_t remaining = maxMs - elapsed;
    if (pump_) {
      pump_->processEvents(remaining);
    } else {
      // Short slices let done() be tested about every 10 ms, as no pump can wake the wait.
      sleepMs(remaining < 10 ? remaining : 10);
    }
  }
}

uint64_t VirtualClock::schedule(uint32_t delayMs, Event fn) {
  const uint64_t id = nextSeq_++;
  // The rising id keeps events of equal due time apart and in scheduling order.
  events_.emplace(std::make_pair(now_ + delayMs, id), std::move(fn));
  return id;
}

void VirtualClock::cancel(uint64_t id) {
  for (auto it = events_.begin(); it != events_.end(); ++it) {
    if (it->first.second == id) {
      events_.erase(it);
      return;
    }
  }
}

bool VirtualClock::runDue() {
  bool ran = false;
  while (!events_.empty() && events_.begin()->first.first <= now_) {
    // Taken out before it runs, so the event may schedule or cancel others without upsetting this
    // loop.
    auto node = events_.extract(events_.begin());
    node.mapped()();
    ran = true;
  }
  return ran;
}

bool VirtualClock::serveFor(uint32_t maxMs, const std::function<bool()>& done) {
  const uint64_t deadline = now_ + maxMs;
  while (true) {
    runDue();
    if (done && done()) return true;
    if (events_.empty() || events_.begin()->first.first > deadline) {
      now_ = deadline;
      runDue();
      return done && done();
    }
    // max keeps time from going back when done() itself slept past the event.
    now_ = std::max(now_, events_.begin()->first.first);
  }
}

}  // namespace qv
