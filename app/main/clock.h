// The time seam: every tick read, pause and wait in the core goes through a Clock, so tests can
// run on virtual time and the real program never spins the processor while it waits.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

namespace qv {

class Clock {
 public:
  virtual ~Clock() = default;
  // Millisecond tick counter, 32 bits, wrapping after 2^32 ms.
  virtual uint32_t nowMs() = 0;
  // Pauses without serving any event: notifications wait until the next serve.
  virtual void sleepMs(uint32_t ms) = 0;
  // Serves events until done() holds (checked first and after every batch of events) or maxMs
  // have passed since the call. Returns whether done() held. A null done() serves for maxMs.
  virtual bool serveFor(uint32_t maxMs, const std::function<bool()>& done) = 0;
};

// Runs the program's event loop for the real clock: processes what is pending and waits at most
// maxWaitMs for more. The Qt adapter implements it; without one the clock only sleeps.
class EventPump {
 public:
  virtual ~EventPump() = default;
  virtual void processEvents(uint32_t maxWaitMs) = 0;
};

// Monotonic milliseconds truncated to 32 bits.
class SystemClock final : public Clock {
 public:
  explicit SystemClock(EventPump* pump = nullptr) : pump_(pump) {}
  void setPump(EventPump* pump) { pump_ = pump; }
  uint32_t nowMs() override;
  void sleepMs(uint32_t ms) override;
  bool serveFor(uint32_t maxMs, const std::function<bool()>& done) override;

 private:
  EventPump* pump_;
};

// Virtual time for tests and the in-process emulator: time advances only through sleeps and
// serves, which jump straight to the next scheduled event, so a 5000 ms time-out costs nothing.
class VirtualClock final : public Clock {
 public:
  using Event = std::function<void()>;

  explicit VirtualClock(uint32_t startTick = 0) : now_(startTick) {}
  uint32_t nowMs() override { return static_cast<uint32_t>(now_); }
  void sleepMs(uint32_t ms) override { now_ += ms; }
  bool serveFor(uint32_t maxMs, const std::function<bool()>& done) override;

  // Schedules fn to run at the first serve at or after now + delayMs; events of the same time
  // run in the order they were scheduled. Returns an id for cancel().
  uint64_t schedule(uint32_t delayMs, Event fn);
  void cancel(uint64_t id);
  // Milliseconds of virtual time since the clock was created (does not wrap).
  uint64_t elapsedTotal() const { return now_ - start_; }
  size_t pendingEvents() const { return events_.size(); }

 private:
  bool runDue();

  uint64_t now_;
  uint64_t start_ = now_;
  uint64_t nextSeq_ = 0;
  std::map<std::pair<uint64_t, uint64_t>, Event> events_;  // (due time, sequence) -> event
};

}  // namespace qv
