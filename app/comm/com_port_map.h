// Which device a "COM" + n name stands for: the environment's QVUPDATE_PORTS first, then the
// per-user ports.dat, then the machine's real serial ports numbered in a stable order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

struct ComPortEntry {
  int32_t number = 0;  // n of "COM" + n
  std::string device;  // "/dev/ttyUSB0"
  std::string source;  // "QVUPDATE_PORTS", "ports.dat" or "default"
};

class ComPortMap {
 public:
  // environment: "COM3=/dev/pts/7;COM5=/dev/ttyUSB0"; portsDat: the file's path (may be
  // missing); serialPorts: device paths of the real ports in their default order. A device
  // named explicitly is not numbered again, and the default numbers skip the names taken.
  static ComPortMap Build(const std::string& environment, const std::string& portsDat,
                          const std::vector<std::string>& serialPorts);
  // The running system's map: $QVUPDATE_PORTS, ports.dat in the per-user base folder, the
  // serial ports under sysfsRoot as devRoot + "/" + tty name.
  static ComPortMap FromSystem(const std::string& sysfsRoot = "/sys",
                               const std::string& devRoot = "/dev");

  // The device behind "COM" + n; empty when nothing stands for it.
  std::string devicePath(int32_t number) const;
  // Every mapped name, by number.
  const std::vector<ComPortEntry>& entries() const { return entries_; }
  // Why a ports.dat that is there was not used ("ports.dat not used: Unable to open PATH -
  // reason"); empty when it was read or there is none.
  const std::string& portsFileProblem() const { return portsFileProblem_; }

 private:
  std::vector<ComPortEntry> entries_;
  std::string portsFileProblem_;
};

inline constexpr const char* kPortsEnvironment = "QVUPDATE_PORTS";
inline constexpr const char* kPortsFileName = "ports.dat";

}  // namespace qv
