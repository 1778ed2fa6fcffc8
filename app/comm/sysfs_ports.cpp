/*
 * Finds serial ports and FTDI converters by walking the kernel's sysfs tree. Directory entries are
 * listed and sorted by tty name, their links resolved to real device paths, and the USB device is
 * looked up among the parents of such a path. Missing files, broken links and unreadable
 * directories give empty results instead of errors, so callers test for emptiness. Nothing is
 * cached; each listing reads the tree afresh.
 */
#include "sysfs_ports.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "number.h"
#include "text.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// The first line of a sysfs attribute, without the line end and surrounding blanks.
std::string ReadAttribute(const fs::path& file) {
  // A file that cannot be opened leaves the line empty, so a missing attribute reads as an empty
  // text.
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return TrimSpaces(line);
}

// Follows all symbolic links. A path that does not exist gives an empty path, which callers use as
// "no such device or driver".
fs::path Resolve(const fs::path& p) {
  std::error_code ec;
  fs::path r = fs::canonical(p, ec);
  return ec ? fs::path() : r;
}

// The USB device directory above a device path: the first parent with an idVendor attribute.
fs::path UsbDeviceAbove(fs::path p) {
  for (; !p.empty() && p != p.root_path(); p = p.parent_path()) {
    std::error_code ec;
    if (fs::exists(p / "idVendor", ec)) return p;
  }
  return {};
}

// "ttyUSB10" sorts after "ttyUSB9": compare the name's letters, then its number.
std::tuple<int, std::string, int32_t, std::string> TtyOrder(const std::string& name) {
  const size_t digits = name.find_first_of("0123456789");
  const std::string prefix = name.substr(0, digits);
  // Names without digits get -1 and sort before numbered ones with the same letters.
  const int32_t number = digits == std::string::npos ? -1 : LeadingInt32(name.substr(digits));
  // "ttyS4" gives {0, "ttyS", 4} and "ttyUSB10" gives {1, "ttyUSB", 10}, so on-board ports come
  // first. The full name at the end separates names whose letters and number are equal.
  return {prefix == "ttyS" ? 0 : 1, prefix, number, name};
}

void SortTtys(std::vector<std::string>& names) {
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return TtyOrder(a) < TtyOrder(b); });
}

std::vector<std::string> EntriesOf(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  // The error code overloads keep a missing directory or an entry that vanishes during the walk
  // from throwing; the names read so far are kept.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  SortTtys(names);
  return names;
}

// On-board UART slots that the 8250 driver registers without hardware behind them.
bool IsPhantomUart(const fs::path& ttyDir) {
  std::error_code ec;
  // The type attribute decides where it exists; the driver's name is consulted only without it.
  if (fs::exists(ttyDir / "type", ec)) return ReadAttribute(ttyDir / "type") == "0";
  return Resolve(ttyDir / "device" / "driver").filename() == "serial8250";
}

}  // namespace

bool IsInstrumentSerialNumber(const std::string& serialNumber) {
  // "SN123456" matches and so does "sn123456"; "SN12345" is one character short.
  return serialNumber.size() == 8 && StartsWithNoCase(serialNumber, "SN");
}

std::vector<FtdiConverter> ListFtdiConverters(const std::string& sysfsRoot) {
  std::vector<FtdiConverter> converters;
  const fs::path devices = fs::path(sysfsRoot) / "bus/usb-serial/devices";
  for (const std::string& tty : EntriesOf(devices)) {
    const fs::path port = Resolve(devices / tty);
    if (port.empty() || Resolve(port / "driver").filename() != "ftdi_sio") continue;
    // The port's directory lies inside that of its USB interface, which in turn lies below the USB
    // device.
    const fs::path iface = port.parent_path();
    const fs::path usb = UsbDeviceAbove(iface);
    if (usb.empty()) continue;
    FtdiConverter c{ReadAttribute(usb / "serial"), ReadAttribute(usb / "product"), tty};
    // Several interfaces share one USB serial number, so a letter tells them apart: interface "01"
    // gives 'A' + 1, and serial "X7" becomes "X7B". Single-interface converters keep their texts
    // unchanged.
    if (LeadingInt32(ReadAttribute(usb / "bNumInterfaces")) > 1) {
      const char letter =
          static_cast<char>('A' + LeadingInt32(ReadAttribute(iface / "bInterfaceNumber")));
      c.serialNumber += letter;
      c.description += std::string(" ") + letter;
    }
    converters.push_back(std::move(c));
  }
  return converters;
}

std::vector<std::string> ListSerialPorts(const std::string& sysfsRoot) {
  std::vector<std::string> ports;
  const fs::path ttys = fs::path(sysfsRoot) / "class/tty";
  for (const std::string& tty : EntriesOf(ttys)) {
    const fs::path dir = ttys / tty;
    const fs::path device = Resolve(dir / "device");
    if (device.empty()) continue;  // consoles, pseudo-terminals and other virtual ttys
    if (tty.starts_with("ttyS") && IsPhantomUart(dir)) continue;
    const fs::path usb = UsbDeviceAbove(device);
    // On-board ports have no USB device above them and therefore skip this test.
    if (!usb.empty() && IsInstrumentSerialNumber(ReadAttribute(usb / "serial"))) continue;
    ports.push_back(tty);
  }
  return ports;
}

}  // namespace qv
