// An in-process serial port on the virtual clock: what the host writes is recorded and handed to
// an optional responder; answers arrive through clock events, as bytes from a wire would.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "clock.h"
#include "serial_port.h"

namespace qv::test {

struct FakeWire {
  std::string written;                // every byte the host sent, in order
  std::vector<SerialSettings> opens;  // the settings of every open
  std::vector<std::string> events;    // "open", "close", "break on", "break off", "clear"
  std::string input;                  // received bytes not yet read by the host
  bool isOpen = false;
  std::string openError;   // when set, open fails with this text
  int64_t pendingOut = 0;  // bytes the port reports as not yet sent
  // Called with each write; may call deliver() to answer.
  std::function<void(const std::string&)> responder;
  SerialPort* port = nullptr;
};

class FakeSerialPort : public SerialPort {
 public:
  explicit FakeSerialPort(FakeWire& wire) : wire_(wire) { wire_.port = this; }
  ~FakeSerialPort() override { wire_.port = nullptr; }
  bool open(const SerialSettings& settings, std::string& error) override {
    wire_.opens.push_back(settings);
    if (!wire_.openError.empty()) {
      error = wire_.openError;
      return false;
    }
    wire_.events.push_back("open");
    wire_.isOpen = true;
    return true;
  }
  void close() override {
    wire_.events.push_back("close");
    wire_.isOpen = false;
  }
  bool isOpen() const override { return wire_.isOpen; }
  void write(const std::string& bytes) override {
    wire_.written += bytes;
    if (wire_.responder) wire_.responder(bytes);
  }
  int64_t bytesToWrite() const override { return wire_.pendingOut; }
  std::string readAll() override {
    std::string taken;
    taken.swap(wire_.input);
    return taken;
  }
  void setBreak(bool on) override { wire_.events.push_back(on ? "break on" : "break off"); }
  void clear() override {
    wire_.events.push_back("clear");
    wire_.input.clear();
  }

 private:
  FakeWire& wire_;
};

// Ports on the numbers that have a wire; other numbers do not exist.
class FakePorts : public SerialPortProvider {
 public:
  explicit FakePorts(VirtualClock& clock) : clock_(clock) {}
  FakeWire& wire(int32_t n) { return wires_[n]; }
  std::unique_ptr<SerialPort> create(int32_t n) override {
    auto it = wires_.find(n);
    if (it == wires_.end()) return nullptr;
    return std::make_unique<FakeSerialPort>(it->second);
  }
  // Bytes that reach port n's input delayMs from now, announced as the wire would.
  void deliver(int32_t n, uint32_t delayMs, const std::string& bytes) {
    clock_.schedule(delayMs, [this, n, bytes] {
      FakeWire& w = wires_[n];
      if (!w.isOpen) return;
      w.input += bytes;
      if (w.port && w.port->onReadyRead) w.port->onReadyRead();
    });
  }

 private:
  VirtualClock& clock_;
  std::map<int32_t, FakeWire> wires_;
};

}  // namespace qv::test
