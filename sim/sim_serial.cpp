/*
 * Connects COM numbers to wires and hands out ports that look their wire up when opened. The
 * provider owns the wires through a shared map, while a port holds only weak pointers, so it may
 * outlive the provider or its wire. Written bytes go straight to the wire; answers arrive through
 * the listener set in open and collect in input_ until readAll takes them.
 */
#include "sim_serial.h"

#include <utility>

#include "line_speed.h"

namespace qv::sim {

namespace {

class SimSerialPort final : public SerialPort {
 public:
  using Wires = std::map<int32_t, std::shared_ptr<SimWire>>;

  SimSerialPort(std::weak_ptr<Wires> wires, int32_t number)
      : wires_(std::move(wires)), number_(number) {}
  ~SimSerialPort() override { close(); }

  bool open(const SerialSettings& settings, std::string& error) override {
    close();
    const auto wires = wires_.lock();
    const auto found = wires ? wires->find(number_) : Wires::iterator{};
    if (!wires || found == wires->end()) {
      error = "No such port COM" + std::to_string(number_);
      return false;
    }
    const auto& wire = found->second;
    wire_ = wire;
    // The lambda holds a bare pointer to this port, so close, which the destructor also calls, has
    // to take it off the wire.
    wire->listen(this, [this](const std::string& bytes, int32_t senderBaud) {
      input_ += AcrossLine(bytes, senderBaud, baud_);
      if (onReadyRead) onReadyRead();
    });
    open_ = true;
    baud_ = settings.baud;
    input_.clear();
    return true;
  }

  void close() override {
    if (!open_) return;
    open_ = false;
    // If another port has since opened on the same wire, that one is the listener now and stays
    // connected.
    if (auto wire = wire_.lock()) wire->stopListening(this);
  }

  bool isOpen() const override { return open_; }

  void write(const std::string& bytes) override {
    auto wire = wire_.lock();
    if (open_ && wire) wire->fromHost(bytes, baud_);
  }

  int64_t bytesToWrite() const override { return 0; }
  std::string readAll() override { return std::exchange(input_, {}); }

  void setBreak(bool on) override {
    auto wire = wire_.lock();
    if (open_ && on && wire) wire->lineBreak();
  }

  void clear() override { input_.clear(); }

 private:
  std::weak_ptr<Wires> wires_;
  std::weak_ptr<SimWire> wire_;  // the one this port was last opened on
  int32_t number_;
  bool open_ = false;
  int32_t baud_ = 9600;
  std::string input_;
};

}  // namespace

SimPortProvider::SimPortProvider(VirtualClock& clock, LinkOptions options)
    : clock_(clock), options_(options), wires_(std::make_shared<Wires>()) {}

// Attaching to a number in use replaces its wire: a port still open on the old one stays open, but
// its writes go nowhere until it is opened again.
void SimPortProvider::attach(int32_t comPortNumber, Instrument& instrument) {
  auto wire = std::make_shared<SimWire>(clock_, &instrument, options_);
  (*wires_)[comPortNumber] = wire;
  wire->start();
}

void SimPortProvider::addEmptyPort(int32_t comPortNumber) {
  (*wires_)[comPortNumber] = std::make_shared<SimWire>(clock_, nullptr, options_);
}

void SimPortProvider::sync(int32_t comPortNumber) {
  const auto wire = wires_->find(comPortNumber);
  if (wire != wires_->end()) wire->second->pump();
}

std::unique_ptr<SerialPort> SimPortProvider::create(int32_t portNumber) {
  return std::make_unique<SimSerialPort>(wires_, portNumber);
}

}  // namespace qv::sim
