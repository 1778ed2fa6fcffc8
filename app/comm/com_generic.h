// The command-and-answer channel to one instrument, over a serial port or an FTDI USB device.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "clock.h"
#include "serial_port.h"

namespace qv {

class FtdiApi;
class frm_COM;

class cls_QVComGeneric {
 public:
  // The serial ports behind "COM" + n come from serialPorts; USB devices from ftdi (none: USB
  // links fail to open as if no converter were present).
  cls_QVComGeneric(Clock& clock, SerialPortProvider& serialPorts, FtdiApi* ftdi = nullptr);
  ~cls_QVComGeneric();
  cls_QVComGeneric(const cls_QVComGeneric&) = delete;
  cls_QVComGeneric& operator=(const cls_QVComGeneric&) = delete;

  bool A_ComOpen(const std::string& settings, std::string& errMsg);
  void A_ComClose();
  // Closes the channel and lets go of its port, keeping the link settings: A_ComOpen("") opens
  // the same link again with a port that belongs to the thread that opens it.
  void A_ComRelease();
  bool A_ComSendText(const std::string& command, std::string& response, bool wait,
                     std::string& errMsg, const std::string& expected = "");
  bool A_WaitForText(const std::string& text, int32_t timeoutMs, bool extract);
  void A_LineBreak(int32_t durationMs);
  void A_FlushBuffers();
  std::string Response() const { return response_; }
  std::string A_GetResponse();

  int32_t prop_Timeout() const { return timeout_; }
  void prop_Timeout(int32_t ms) { timeout_ = ms; }
  bool prop_IsOpen() const;
  int32_t prop_ComMedium() const;

  // The clock every wait and pause of this channel's users runs on.
  Clock& clock() { return clock_; }

 private:
  void mCOM_OnDataIn(const std::string& bytes);
  // Serves events until found() holds or limitMs have passed since startMark.
  bool serveUntil(double startMark, int32_t limitMs, const std::function<bool()>& found);

  Clock& clock_;
  std::unique_ptr<frm_COM> mCOM;
  int32_t timeout_ = 2000;
  std::string response_;
};

}  // namespace qv
