/*
 * Moves bytes between an instrument and a host listener on a virtual clock. Each call that gives
 * the instrument work ends in pump, which schedules the delivery of its output and keeps at most
 * one event pending for its next timer or command. The wire has to be owned by a shared_ptr, since
 * the events hold weak pointers to it.
 */
#include "sim_wire.h"

#include <algorithm>

#include "line_speed.h"

namespace qv::sim {

SimWire::SimWire(VirtualClock& clock, Instrument* instrument, LinkOptions options)
    : clock_(clock), instrument_(instrument), options_(options) {}

SimWire::~SimWire() {
  if (dueEvent_) clock_.cancel(*dueEvent_);
}

// A time already past gives 0; with now at 500, an at of 300 would otherwise wrap round to a huge
// delay.
uint32_t SimWire::delayUntil(uint64_t at) const {
  return static_cast<uint32_t>(std::min<uint64_t>(at > now() ? at - now() : 0, UINT32_MAX));
}

void SimWire::start() {
  if (!instrument_) return;
  instrument_->start(now());
  pump();
}

void SimWire::listen(const void* owner, Listener listener) {
  owner_ = owner;
  listener_ = std::move(listener);
}

void SimWire::stopListening(const void* owner) {
  if (owner_ != owner) return;
  owner_ = nullptr;
  listener_ = nullptr;
}

void SimWire::fromHost(const std::string& bytes, int32_t hostBaud) {
  if (!instrument_) return;
  if (options_.wireTiming) {
    toUnit_.send(now() * 1000, bytes, hostBaud);
  } else {
    instrument_->receive(now(), bytes, hostBaud);
  }
  pump();
}

void SimWire::lineBreak() {
  if (!instrument_) return;
  // Serve what is due by now first, so that the break does not overtake it.
  toUnit_.serve(*instrument_, now());
  instrument_->lineBreak(now());
  pump();
}

std::optional<uint64_t> SimWire::nextDueMs() const {
  const auto timer = instrument_->nextTimerMs();
  const auto command = toUnit_.nextDueMs();
  if (timer && command) return std::min(*timer, *command);
  return timer ? timer : command;
}

void SimWire::pump() {
  if (!instrument_) return;
  std::weak_ptr<SimWire> weak = shared_from_this();
  for (auto& sent : instrument_->takeOutput()) {
    uint64_t arrival = std::max(sent.atMs, now());
    if (options_.wireTiming) {
      // Output queues behind what is still on the line: with the line busy until 12000 us, bytes
      // sent at 10 ms start at 12000, not 10000.
      unitLineFreeAtUs_ =
          std::max(arrival * 1000, unitLineFreeAtUs_) + WireTimeUs(sent.bytes.size(), sent.baud);
      arrival = TickAtOrAfter(unitLineFreeAtUs_);
    }
    clock_.schedule(delayUntil(arrival), [weak, bytes = std::move(sent.bytes), baud = sent.baud] {
      // A byte reaches whoever listens when it arrives; with nobody it is lost.
      auto self = weak.lock();
      if (self && self->listener_) self->listener_(bytes, baud);
    });
  }
  const auto due = nextDueMs();
  if (dueEvent_ && (!due || *due != dueAtMs_)) {
    clock_.cancel(*dueEvent_);
    dueEvent_.reset();
  }
  if (due && !dueEvent_) {
    dueAtMs_ = *due;
    dueEvent_ = clock_.schedule(delayUntil(*due), [weak] {
      auto self = weak.lock();
      if (!self) return;
      // This event has fired; if its id stayed, a next due time equal to dueAtMs_ would look
      // scheduled already and never be served.
      self->dueEvent_.reset();
      self->toUnit_.serve(*self->instrument_, self->now());
      self->pump();
    });
  }
}

}  // namespace qv::sim
