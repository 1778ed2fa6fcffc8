#include "sim_wire.h"

#include <algorithm>

#include "line_speed.h"

namespace qv::sim {

SimWire::SimWire(VirtualClock& clock, Instrument* instrument, LinkOptions options)
    : clock_(clock), instrument_(instrument), options_(options) {}

SimWire::~SimWire() {
  if (timerEvent_) clock_.cancel(*timerEvent_);
}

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
  if (!options_.wireTiming) {
    instrument_->receive(now(), bytes, hostBaud);
    pump();
    return;
  }
  hostBusyUntil_ = std::max(hostBusyUntil_, now()) + WireTimeMs(bytes.size(), hostBaud);
  std::weak_ptr<SimWire> weak = shared_from_this();
  clock_.schedule(delayUntil(hostBusyUntil_), [weak, bytes, hostBaud] {
    if (auto self = weak.lock()) {
      self->instrument_->receive(self->now(), bytes, hostBaud);
      self->pump();
    }
  });
}

void SimWire::lineBreak() {
  if (!instrument_) return;
  instrument_->lineBreak(now());
  pump();
}

void SimWire::pump() {
  if (!instrument_) return;
  std::weak_ptr<SimWire> weak = shared_from_this();
  for (auto& sent : instrument_->takeOutput()) {
    uint64_t arrival = std::max(sent.atMs, now());
    if (options_.wireTiming) {
      arrival = std::max(arrival, unitBusyUntil_) + WireTimeMs(sent.bytes.size(), sent.baud);
      unitBusyUntil_ = arrival;
    }
    clock_.schedule(delayUntil(arrival), [weak, bytes = std::move(sent.bytes), baud = sent.baud] {
      // A byte reaches whoever listens when it arrives; with nobody it is lost.
      auto self = weak.lock();
      if (self && self->listener_) self->listener_(bytes, baud);
    });
  }
  const auto due = instrument_->nextTimerMs();
  if (timerEvent_ && (!due || *due != timerDue_)) {
    clock_.cancel(*timerEvent_);
    timerEvent_.reset();
  }
  if (due && !timerEvent_) {
    timerDue_ = *due;
    timerEvent_ = clock_.schedule(delayUntil(*due), [weak] {
      auto self = weak.lock();
      if (!self) return;
      self->timerEvent_.reset();
      self->instrument_->advance(self->now());
      self->pump();
    });
  }
}

}  // namespace qv::sim
