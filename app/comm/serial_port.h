// What the transport needs of a serial port. Implemented over QSerialPort for real ports and
// pseudo-terminals, and by the instrument emulator's in-process link for tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qv {

struct SerialSettings {
  int32_t baud = 9600;
  int32_t dataBits = 8;
  double stopBits = 1.0;  // parity is always none
};

class SerialPort {
 public:
  virtual ~SerialPort() = default;
  // Opens (or reopens) the port with these settings; on failure error holds the platform's text.
  virtual bool open(const SerialSettings& settings, std::string& error) = 0;
  virtual void close() = 0;
  virtual bool isOpen() const = 0;
  // Queues bytes for sending; bytesToWrite() tells how many have not left the host yet.
  virtual void write(const std::string& bytes) = 0;
  virtual int64_t bytesToWrite() const = 0;
  // Takes every received byte waiting in the input queue.
  virtual std::string readAll() = 0;
  virtual void setBreak(bool on) = 0;
  // Discards the input and output queues.
  virtual void clear() = 0;

  // Raised, only while the event loop is served, whenever bytes have arrived.
  std::function<void()> onReadyRead;
};

// Creates the serial port behind "COM" + n.
class SerialPortProvider {
 public:
  virtual ~SerialPortProvider() = default;
  virtual std::unique_ptr<SerialPort> create(int32_t portNumber) = 0;
};

}  // namespace qv
