// Serial ports through QSerialPort, found by their COM names.
#pragma once

#include <QSerialPort>
#include <QTimer>
#include <memory>
#include <string>

#include "com_port_map.h"
#include "serial_port.h"

namespace qv {

class QtSerialPort final : public SerialPort {
 public:
  explicit QtSerialPort(const std::string& devicePath);
  bool open(const SerialSettings& settings, std::string& error) override;
  void close() override;
  bool isOpen() const override;
  void write(const std::string& bytes) override;
  // Bytes that have not left the host: those the port holds and those still in the driver.
  int64_t bytesToWrite() const override;
  std::string readAll() override;
  void setBreak(bool on) override;
  void clear() override;

 private:
  std::string devicePath_;
  QSerialPort port_;
  // Nothing signals the driver's queue draining: while it holds bytes, this wakes a waiting
  // event loop every millisecond to look again.
  mutable QTimer drainCheck_;
};

// Creates the port that "COM" + n stands for in the map; none for names without a device.
// A ports.dat the map could not use is reported once, as a warning on stderr.
class QtSerialPortProvider final : public SerialPortProvider {
 public:
  explicit QtSerialPortProvider(ComPortMap map);
  std::unique_ptr<SerialPort> create(int32_t portNumber) override;
  const ComPortMap& map() const { return map_; }

 private:
  ComPortMap map_;
};

}  // namespace qv
