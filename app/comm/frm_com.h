// frm_COM: the transport under one channel, moving bytes over a serial COM port or an FTDI USB
// device. It owns the link settings, which survive closing and reopening.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "clock.h"
#include "ftdi_api.h"
#include "serial_port.h"

namespace qv {

enum ComMedium : int32_t { ComMediumNone = 0, ComMediumSerial = 1, ComMediumUsb = 2 };

// The serial component's settings text: "9600,N,8,1", "9600,N,8,1.5".
std::string SerialSettingsText(const SerialSettings& settings);

class frm_COM {
 public:
  frm_COM(Clock& clock, SerialPortProvider& serialPorts, FtdiApi* ftdi);
  ~frm_COM();
  frm_COM(const frm_COM&) = delete;
  frm_COM& operator=(const frm_COM&) = delete;

  bool A_Open(const std::string& settings);
  void A_Close();
  // Closes and drops the serial port object, so that the next open creates it on its own thread.
  void A_Release();
  // Sends the text. On a serial port it returns once the output queue has drained, or after
  // drainLimitMs if it does not.
  bool A_Send(const std::string& data, int32_t drainLimitMs);
  void A_SendLineBreak(int32_t durationMs);
  void A_FlushBuffers();

  // False too once the serial port behind an open channel has gone (a converter pulled out).
  bool prop_IsOpen() const { return isOpen_ && !PortGone(); }
  int32_t prop_ComMedium() const { return medium_; }
  const std::string& prop_ErrorMsg() const { return errorMsg_; }
  // The link as it stands: the COM port number, the serial frame, the USB serial number.
  int32_t prop_PortNumber() const { return portNumber_; }
  const SerialSettings& prop_SerialSettings() const { return serial_; }
  const std::string& prop_UsbSerialNumber() const { return usbSerial_; }

  std::function<void(const std::string& bytes)> OnDataIn;
  std::function<void(const std::string& message)> OnCOMError;

 private:
  // Reads the link keys; returns the failure text of an unusable LINK value, else "".
  std::string parseSettings(const std::string& settings);
  bool openSerial();
  bool openUsb();
  void receiveSerial();
  void pollUsb();
  bool PortGone() const;

  Clock& clock_;
  SerialPortProvider& serialPorts_;
  FtdiApi* ftdi_;

  int32_t medium_ = ComMediumNone;
  int32_t portNumber_ = 1;
  SerialSettings serial_;
  std::string usbSerial_;

  std::unique_ptr<SerialPort> port_;
  int32_t portOpenedAs_ = 0;  // the COM number port_ was created for
  FT_HANDLE usbHandle_ = 0;
  bool isOpen_ = false;
  std::string errorMsg_;
};

}  // namespace qv
