/*
 * Drives a real serial port through QSerialPort and hands out such ports by COM number. The
 * provider turns a number into a device path and creates a closed port, which open() then
 * configures and opens. Received bytes are announced through onReadyRead while the event loop runs
 * and fetched with readAll(). For sending, write() flushes at once and bytesToWrite() counts what
 * Qt and the driver still hold.
 */
#include "qt_serial_port.h"

#include <QtGlobal>

#include "device_access.h"
#include "frm_com.h"
#include "tty_options.h"

namespace qv {
namespace {

// Rejects what cannot be mapped: a baud rate below 1, data bits outside 5 to 8, or stop bits other
// than 1, 1.5 and 2. The outputs count only when it returns true.
bool ToQt(const SerialSettings& s, QSerialPort::DataBits& dataBits,
          QSerialPort::StopBits& stopBits) {
  if (s.baud <= 0 || s.dataBits < 5 || s.dataBits > 8) return false;
  // The cast works because Qt's enumerators have the bit count as their value, Data8 being 8.
  dataBits = static_cast<QSerialPort::DataBits>(s.dataBits);
  if (s.stopBits == 1.0) {
    stopBits = QSerialPort::OneStop;
  } else if (s.stopBits == 1.5) {
    stopBits = QSerialPort::OneAndHalfStop;
  } else if (s.stopBits == 2.0) {
    stopBits = QSerialPort::TwoStop;
  } else {
    return false;
  }
  return true;
}

}  // namespace

QtSerialPort::QtSerialPort(const std::string& devicePath) : devicePath_(devicePath) {
  drainCheck_.setSingleShot(true);
  drainCheck_.setInterval(1);
  port_.setPortName(QString::fromStdString(devicePath));
  QObject::connect(&port_, &QSerialPort::readyRead, [this] {
    if (onReadyRead) onReadyRead();
  });
  // A device that went away (a converter pulled out, a peer that hung up) stays "ready" for
  // ever: close it, so that waits end by their deadlines instead of retrying in a loop.
  QObject::connect(&port_, &QSerialPort::errorOccurred, [this](QSerialPort::SerialPortError e) {
    if (e == QSerialPort::ResourceError || e == QSerialPort::WriteError ||
        e == QSerialPort::ReadError) {
      port_.close();
    }
  });
}

bool QtSerialPort::open(const SerialSettings& settings, std::string& error) {
  QSerialPort::DataBits dataBits{};
  QSerialPort::StopBits stopBits{};
  // Checked before the port is touched, so unsupported settings leave an open port open as it was.
  if (!ToQt(settings, dataBits, stopBits)) {
    error = "unsupported settings " + SerialSettingsText(settings);
    return false;
  }
  // QSerialPort refuses to open twice, so a reopen has to close first.
  if (port_.isOpen()) port_.close();
  port_.setBaudRate(settings.baud);
  port_.setDataBits(dataBits);
  port_.setStopBits(stopBits);
  port_.setParity(QSerialPort::NoParity);
  port_.setFlowControl(QSerialPort::NoFlowControl);
  if (!port_.open(QIODevice::ReadWrite)) {
    error = port_.errorString().toStdString();
    const std::string hint = DeviceAccessHint(devicePath_);
    if (port_.error() == QSerialPort::PermissionError && !hint.empty()) {
      error += " - " + hint;
      WarnDeviceAccess(devicePath_);
    }
    return false;
  }
  // Needs the descriptor, which exists only after a successful open.
  SetLowLatency(static_cast<int>(port_.handle()));
  return true;
}

void QtSerialPort::close() {
  port_.close();
}

bool QtSerialPort::isOpen() const {
  return port_.isOpen();
}

void QtSerialPort::write(const std::string& bytes) {
  if (!port_.isOpen()) return;
  port_.write(bytes.data(), static_cast<qint64>(bytes.size()));
  port_.flush();  // hand the bytes to the driver now rather than on the next event-loop pass
}

int64_t QtSerialPort::bytesToWrite() const {
  if (!port_.isOpen()) return 0;
  // Bytes leave Qt's buffer before they leave the machine: 100 in Qt and 20 in the driver count as
  // 120. A closed port counts as 0, which lets a wait for sending end.
  const int64_t queued =
      port_.bytesToWrite() + BytesInDriverOutput(static_cast<int>(port_.handle()));
  // A running timer is left alone; restarting it at each query could keep pushing its wake-up
  // back.
  if (queued > 0 && !drainCheck_.isActive()) drainCheck_.start();
  return queued;
}

std::string QtSerialPort::readAll() {
  return port_.readAll().toStdString();
}

void QtSerialPort::setBreak(bool on) {
  port_.setBreakEnabled(on);
}

void QtSerialPort::clear() {
  port_.clear(QSerialPort::AllDirections);
}

QtSerialPortProvider::QtSerialPortProvider(ComPortMap map) : map_(std::move(map)) {
  if (!map_.portsFileProblem().empty()) qWarning("%s", map_.portsFileProblem().c_str());
}

std::unique_ptr<SerialPort> QtSerialPortProvider::create(int32_t portNumber) {
  const std::string device = map_.devicePath(portNumber);
  // No device behind this number: the caller gets null and must test for it.
  if (device.empty()) return nullptr;
  return std::make_unique<QtSerialPort>(device);
}

}  // namespace qv
