/*
 * Carries one channel's bytes over a serial port or an FTDI device, whichever the LINK setting
 * selected. A_Open parses the settings into members that outlive the connection, then openSerial
 * or openUsb connects and installs the receive callback, and isOpen_ is set only after that
 * succeeds. Received bytes leave through OnDataIn, from receiveSerial or pollUsb. medium_ decides
 * which branch sending, flushing and closing take, so it must not change while the channel is
 * open.
 */
#include "frm_com.h"

#include <charconv>

#include "mod_ftdi.h"
#include "number.h"
#include "text.h"
#include "timing.h"

namespace qv {

std::string SerialSettingsText(const SerialSettings& settings) {
  // Shortest form, with a decimal point whatever the process locale (1.5, not 1,5).
  char stopBits[32];
  const auto end = std::to_chars(stopBits, stopBits + sizeof stopBits, settings.stopBits).ptr;
  return std::to_string(settings.baud) + ",N," + std::to_string(settings.dataBits) + "," +
         std::string(stopBits, end);
}

frm_COM::frm_COM(Clock& clock, SerialPortProvider& serialPorts, FtdiApi* ftdi)
    : clock_(clock), serialPorts_(serialPorts), ftdi_(ftdi) {}

frm_COM::~frm_COM() {
  A_Close();
}

std::string frm_COM::parseSettings(const std::string& settings) {
  // Keys that are absent keep their earlier values, which is how empty settings reopen the same
  // link. A later usable LINK clears the error of an earlier one.
  std::string linkError;
  for (const std::string& line : Split(settings, kCrLf)) {
    const auto parts = Split(line, "=");
    if (parts.size() != 2) continue;
    const std::string& key = parts[0];
    const std::string& value = parts[1];
    if (EqualsNoCase(key, "LINK")) {
      if (StartsWithNoCase(value, "COM")) {
        medium_ = ComMediumSerial;
        portNumber_ = LeadingInt32(std::string_view(value).substr(3));
        linkError.clear();
      } else if (StartsWithNoCase(value, "USB")) {
        medium_ = ComMediumUsb;
        // Skips "USB" and one separator character: "USB:A123" gives "A123", and a bare "USB" gives
        // an empty serial number.
        usbSerial_ = value.size() > 4 ? value.substr(4) : "";
        linkError.clear();
      } else {
        linkError = "LINK type " + value + " is not supported";
      }
    } else if (EqualsNoCase(key, "BAUD")) {
      serial_.baud = LeadingInt32(value);
    } else if (EqualsNoCase(key, "DATABITS")) {
      serial_.dataBits = LeadingInt32(value);
    } else if (EqualsNoCase(key, "STOPBITS")) {
      serial_.stopBits = LeadingNumber(value);
    } else if (EqualsNoCase(key, "SERIAL")) {
      // This and a USB LINK write the same member, so the later line wins.
      usbSerial_ = TrimSpaces(value);
    }
  }
  return linkError;
}

bool frm_COM::A_Open(const std::string& settings) {
  // Checked before parsing, since new settings could switch medium_ under a live link and A_Close
  // would then take the wrong branch.
  if (isOpen_) {
    errorMsg_ = "Communication channel is already open";
    return false;
  }
  // An unusable LINK fails the open even when an earlier link is known: reopening that other
  // port would report success for a link that was never asked for.
  const std::string linkError = parseSettings(settings);
  if (!linkError.empty()) {
    errorMsg_ = linkError;
    return false;
  }
  if (medium_ == ComMediumNone) {
    errorMsg_ = "Link type not specified!";
    return false;
  }
  if (!(medium_ == ComMediumSerial ? openSerial() : openUsb())) return false;
  isOpen_ = true;
  return true;
}

bool frm_COM::openSerial() {
  // The port object is kept across close and open and replaced only for another number or after
  // A_Release. Reopening COM3 reuses it; going on to COM4 destroys it before the new one is
  // created.
  if (!port_ || portOpenedAs_ != portNumber_) {
    port_.reset();
    port_ = serialPorts_.create(portNumber_);
    portOpenedAs_ = portNumber_;
  }
  if (!port_) {
    errorMsg_ = "Error opening COM port: COM" + std::to_string(portNumber_) + " does not exist";
    return false;
  }
  // Set before the open so that bytes arriving right after it already have a receiver.
  port_->onReadyRead = [this] { receiveSerial(); };
  std::string error;
  if (!port_->open(serial_, error)) {
    errorMsg_ = "Error opening COM port: " + error;
    return false;
  }
  return true;
}

bool frm_COM::openUsb() {
  if (!A_FTDI_Open(ftdi_, usbSerial_, usbHandle_, errorMsg_)) return false;
  // Polling needs the handle that the successful open has just filled in.
  ftdi_->SetReceivePoll(usbHandle_, [this] { pollUsb(); });
  return true;
}

void frm_COM::A_Close() {
  if (medium_ == ComMediumSerial) {
    if (port_ && port_->isOpen()) port_->close();
  } else if (medium_ == ComMediumUsb && isOpen_) {
    A_FTDI_Close(ftdi_, usbHandle_);  // also ends the receive polling
  }
  isOpen_ = false;
  // The last error is lost here, so a caller that wants its text must read it before closing.
  errorMsg_.clear();
}

void frm_COM::A_Release() {
  A_Close();
  // With port_ empty, the next openSerial has to create a new object even for the same port
  // number.
  port_.reset();
}

bool frm_COM::A_Send(const std::string& data, int32_t drainLimitMs) {
  if (!isOpen_) {
    errorMsg_ = "Cannot send data when channel is closed";
    return false;
  }
  if (PortGone()) {
    // Writing to it would only wait out the answer's time-out.
    errorMsg_ = "The port is no longer present";
    return false;
  }
  if (medium_ == ComMediumSerial) {
    port_->write(data);
    // The wait also ends when the port closes or is released while events are served, since the
    // queue would then never drain. A negative limit becomes 0; cast directly, -1 would turn into
    // a wait of 4294967295 ms.
    clock_.serveFor(drainLimitMs > 0 ? static_cast<uint32_t>(drainLimitMs) : 0,
                    [this] { return !port_ || !port_->isOpen() || port_->bytesToWrite() == 0; });
    return true;
  }
  std::string error;
  if (!A_FTDI_WriteString(ftdi_, usbHandle_, data, error) && OnCOMError) OnCOMError(error);
  return true;
}

// Applies to serial links only; an open USB link is never reported as gone here.
bool frm_COM::PortGone() const {
  return isOpen_ && medium_ == ComMediumSerial && (!port_ || !port_->isOpen());
}

void frm_COM::A_SendLineBreak(int32_t durationMs) {
  if (medium_ != ComMediumSerial || !port_ || !port_->isOpen()) return;
  port_->setBreak(true);
  A_Delay(clock_, durationMs);
  port_->setBreak(false);
}

void frm_COM::A_FlushBuffers() {
  if (!isOpen_) return;
  if (medium_ == ComMediumSerial) {
    port_->clear();
  } else if (medium_ == ComMediumUsb) {
    A_FTDI_Purge(ftdi_, usbHandle_);
  }
}

void frm_COM::receiveSerial() {
  // Reads until the port has nothing more to give. The port is tested again on each pass because
  // the OnDataIn handler may close or release it.
  while (port_ && port_->isOpen()) {
    const std::string bytes = port_->readAll();
    if (bytes.empty()) return;
    if (OnDataIn) OnDataIn(bytes);
  }
}

void frm_COM::pollUsb() {
  if (medium_ != ComMediumUsb || !isOpen_) return;
  // Asks for just the number of bytes already queued, and the handler is not called for an empty
  // read.
  const int32_t waiting = A_FTDI_GetQueueStatus(ftdi_, usbHandle_);
  std::string bytes, error;
  int32_t got = 0;
  if (!A_FTDI_ReadBytes(ftdi_, usbHandle_, waiting, bytes, got, error)) {
    if (OnCOMError) OnCOMError(error);
  } else if (got > 0 && OnDataIn) {
    OnDataIn(bytes);
  }
}

}  // namespace qv
