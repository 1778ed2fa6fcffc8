#include "sim_serial.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include "line_speed.h"

namespace qv::sim {

namespace {

class SimSerialPort;

}  // namespace

struct SimPortProvider::Shared : std::enable_shared_from_this<Shared> {
  struct Line {
    Instrument* instrument = nullptr;  // none: a port with nothing connected
    SerialPort* openPort = nullptr;
    std::optional<uint64_t> timerEvent;
    uint64_t timerDue = 0;
    uint64_t unitBusyUntil = 0;  // wire timing: when the unit's last byte has left
    uint64_t hostBusyUntil = 0;
  };

  Shared(VirtualClock& c, LinkOptions o) : clock(c), options(o) {}
  uint64_t now() const { return clock.elapsedTotal(); }
  uint32_t delayUntil(uint64_t at) const {
    return static_cast<uint32_t>(std::min<uint64_t>(at > now() ? at - now() : 0, UINT32_MAX));
  }
  void pump(int32_t number);
  void fromHost(int32_t number, const std::string& bytes, int32_t baud);

  VirtualClock& clock;
  LinkOptions options;
  std::map<int32_t, Line> lines;
};

namespace {

class SimSerialPort final : public SerialPort {
 public:
  SimSerialPort(std::weak_ptr<SimPortProvider::Shared> shared, int32_t number)
      : shared_(std::move(shared)), number_(number) {}
  ~SimSerialPort() override { close(); }

  bool open(const SerialSettings& settings, std::string& error) override {
    auto shared = shared_.lock();
    if (!shared || !shared->lines.count(number_)) {
      error = "No such port COM" + std::to_string(number_);
      return false;
    }
    shared->lines[number_].openPort = this;
    open_ = true;
    baud_ = settings.baud;
    input_.clear();
    return true;
  }

  void close() override {
    if (!open_) return;
    open_ = false;
    if (auto shared = shared_.lock()) {
      auto line = shared->lines.find(number_);
      if (line != shared->lines.end() && line->second.openPort == this)
        line->second.openPort = nullptr;
    }
  }

  bool isOpen() const override { return open_; }

  void write(const std::string& bytes) override {
    if (!open_) return;
    if (auto shared = shared_.lock()) shared->fromHost(number_, bytes, baud_);
  }

  int64_t bytesToWrite() const override { return 0; }
  std::string readAll() override { return std::exchange(input_, {}); }

  void setBreak(bool on) override {
    auto shared = shared_.lock();
    if (!open_ || !on || !shared) return;
    auto& line = shared->lines[number_];
    if (line.instrument) {
      line.instrument->lineBreak(shared->now());
      shared->pump(number_);
    }
  }

  void clear() override { input_.clear(); }

  void deliver(const std::string& bytes, int32_t senderBaud) {
    input_ += AcrossLine(bytes, senderBaud, baud_);
    if (onReadyRead) onReadyRead();
  }

 private:
  std::weak_ptr<SimPortProvider::Shared> shared_;
  int32_t number_;
  bool open_ = false;
  int32_t baud_ = 9600;
  std::string input_;
};

}  // namespace

void SimPortProvider::Shared::fromHost(int32_t number, const std::string& bytes, int32_t baud) {
  Line& line = lines[number];
  if (!line.instrument) return;
  if (!options.wireTiming) {
    line.instrument->receive(now(), bytes, baud);
    pump(number);
    return;
  }
  line.hostBusyUntil = std::max(line.hostBusyUntil, now()) + WireTimeMs(bytes.size(), baud);
  std::weak_ptr<Shared> weak = shared_from_this();
  clock.schedule(delayUntil(line.hostBusyUntil), [weak, number, bytes, baud] {
    if (auto self = weak.lock()) {
      self->lines[number].instrument->receive(self->now(), bytes, baud);
      self->pump(number);
    }
  });
}

void SimPortProvider::Shared::pump(int32_t number) {
  Line& line = lines[number];
  Instrument& instrument = *line.instrument;
  std::weak_ptr<Shared> weak = shared_from_this();
  for (auto& sent : instrument.takeOutput()) {
    uint64_t arrival = std::max(sent.atMs, now());
    if (options.wireTiming) {
      arrival = std::max(arrival, line.unitBusyUntil) + WireTimeMs(sent.bytes.size(), sent.baud);
      line.unitBusyUntil = arrival;
    }
    clock.schedule(delayUntil(arrival),
                   [weak, number, bytes = std::move(sent.bytes), baud = sent.baud] {
                     auto self = weak.lock();
                     if (!self) return;
                     // A byte reaches whichever port is open when it arrives; with none it is lost.
                     if (auto* port = static_cast<SimSerialPort*>(self->lines[number].openPort))
                       port->deliver(bytes, baud);
                   });
  }
  const auto due = instrument.nextTimerMs();
  if (line.timerEvent && (!due || *due != line.timerDue)) {
    clock.cancel(*line.timerEvent);
    line.timerEvent.reset();
  }
  if (due && !line.timerEvent) {
    line.timerDue = *due;
    line.timerEvent = clock.schedule(delayUntil(*due), [weak, number] {
      auto self = weak.lock();
      if (!self) return;
      Line& current = self->lines[number];
      current.timerEvent.reset();
      current.instrument->advance(self->now());
      self->pump(number);
    });
  }
}

SimPortProvider::SimPortProvider(VirtualClock& clock, LinkOptions options)
    : shared_(std::make_shared<Shared>(clock, options)) {}

SimPortProvider::~SimPortProvider() {
  for (auto& [number, line] : shared_->lines) {
    if (line.timerEvent) shared_->clock.cancel(*line.timerEvent);
  }
}

void SimPortProvider::attach(int32_t comPortNumber, Instrument& instrument) {
  shared_->lines[comPortNumber].instrument = &instrument;
  instrument.start(shared_->now());
  shared_->pump(comPortNumber);
}

void SimPortProvider::sync(int32_t comPortNumber) {
  const auto line = shared_->lines.find(comPortNumber);
  if (line != shared_->lines.end() && line->second.instrument) shared_->pump(comPortNumber);
}

void SimPortProvider::addEmptyPort(int32_t comPortNumber) {
  shared_->lines[comPortNumber];
}

std::unique_ptr<SerialPort> SimPortProvider::create(int32_t portNumber) {
  return std::make_unique<SimSerialPort>(shared_, portNumber);
}

}  // namespace qv::sim
