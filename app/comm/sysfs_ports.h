// What the kernel's sysfs tells about the machine's serial ports and FTDI converters. The root
// ("/sys" on a live system) is a parameter so that tests can describe any machine.
#pragma once

#include <string>
#include <vector>

namespace qv {

struct FtdiConverter {
  std::string serialNumber;  // as the D2XX library reports it ("A"/"B" added on dual chips)
  std::string description;
  std::string ttyName;  // "ttyUSB0"
};

// The FTDI converters bound to the kernel's ftdi_sio driver, in tty order.
std::vector<FtdiConverter> ListFtdiConverters(const std::string& sysfsRoot);

// The tty names of the machine's real serial ports in a stable order (on-board "ttyS" ports
// first, then the others by name and number), leaving out "ttyS" ports without hardware and the
// ports of the instruments' own USB converters (USB serial number "SN" + 6 characters).
std::vector<std::string> ListSerialPorts(const std::string& sysfsRoot);

// True for the USB serial numbers the instruments' built-in converters carry.
bool IsInstrumentSerialNumber(const std::string& serialNumber);

}  // namespace qv
