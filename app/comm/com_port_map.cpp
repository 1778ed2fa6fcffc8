/*
 * Builds the table from COM numbers to device paths out of explicit assignments and detected
 * ports. Build passes the environment's items and then those of ports.dat through AddItems into
 * one map keyed by number, and afterwards gives the remaining detected ports the lowest free
 * numbers. The order of these steps is what sets the priority, since a number once taken is not
 * replaced. FromSystem only gathers the inputs and hands them to Build.
 */
#include "com_port_map.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "app_folders.h"
#include "data_file.h"
#include "file_read.h"
#include "sysfs_ports.h"
#include "text.h"

namespace qv {
namespace {

// Reads "COMn=device" items into the map; anything else is ignored.
void AddItems(const std::vector<std::string>& items, const std::string& source,
              std::map<int32_t, ComPortEntry>& explicitPorts) {
  for (const std::string& item : items) {
    const size_t eq = item.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = TrimSpaces(item.substr(0, eq));
    const std::string device = TrimSpaces(item.substr(eq + 1));
    // At most eight characters leaves five digits after "COM", so std::stoi cannot overflow:
    // COM99999 is accepted, COM100000 skipped.
    if (!StartsWithNoCase(key, "COM") || key.size() == 3 || key.size() > 8 || device.empty() ||
        key.find_first_not_of("0123456789", 3) != std::string::npos) {
      continue;
    }
    const int32_t number = std::stoi(key.substr(3));
    // Within one source too the first item stays: "COM3=a;COM3=b" maps COM3 to a. COM0 is refused.
    if (number < 1 || explicitPorts.count(number)) continue;  // the earlier source wins
    explicitPorts[number] = {number, device, source};
  }
}

// ports.dat is a sectioned file; hand-edited copies with bare line feeds are read as well. A
// file that cannot be read, is no regular file or is too large adds nothing, and problem says
// why unless there is no file at all (it is optional).
std::vector<std::string> PortsFileItems(const std::string& path, std::string& problem) {
  std::string content, description;
  switch (ReadRegularFile(path, kDataFileMaxBytes, content, description)) {
    case FileReadFault::None:
      break;
    case FileReadFault::Open: {
      // symlink_status does not follow links, so a ports.dat that is a dangling link is still
      // reported; only an absent name stays silent.
      std::error_code ec;
      if (std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found)
        problem = "ports.dat not used: Unable to open " + path + " - " + description;
      return {};
    }
    case FileReadFault::Read:
      problem = "ports.dat not used: Unable to read " + path + " - " + description;
      return {};
  }
  std::string text;
  for (char c : content) {
    // Dropping each carriage return and adding one before each line feed gives the same line ends
    // for both styles: "a\r\nb\n" becomes "a\r\nb\r\n".
    if (c == '\r') continue;
    if (c == '\n') text += '\r';
    text += c;
  }
  cls_DataFile file;
  if (!file.A_Read_INI_SectionedString(text)) return {};
  return Split(file.prop_INI_SectionTextByName("PORTS", 1, true), kCrLf);
}

// Resolves links, so that an explicit entry naming a link and the detected device behind it
// compare equal. If resolving fails, the path is compared as written.
std::string SameFile(const std::string& path) {
  std::error_code ec;
  auto canonical = std::filesystem::weakly_canonical(path, ec);
  return ec ? path : canonical.string();
}

}  // namespace

ComPortMap ComPortMap::Build(const std::string& environment, const std::string& portsDat,
                             const std::vector<std::string>& serialPorts) {
  ComPortMap map;
  std::map<int32_t, ComPortEntry> ports;
  AddItems(Split(environment, ";"), kPortsEnvironment, ports);
  if (!portsDat.empty())
    AddItems(PortsFileItems(portsDat, map.portsFileProblem_), kPortsFileName, ports);

  std::vector<std::string> taken;
  for (const auto& [n, e] : ports) taken.push_back(SameFile(e.device));
  // next is not advanced after a placement, because the loop below steps over the number just
  // filled. With COM1 and COM3 assigned explicitly, two further devices become COM2 and COM4.
  int32_t next = 1;
  for (const std::string& device : serialPorts) {
    if (std::count(taken.begin(), taken.end(), SameFile(device))) continue;
    while (ports.count(next)) ++next;
    ports[next] = {next, device, "default"};
  }
  // The map iterates in key order, which gives entries() its order by number.
  for (auto& [n, e] : ports) map.entries_.push_back(std::move(e));
  return map;
}

ComPortMap ComPortMap::FromSystem(const std::string& sysfsRoot, const std::string& devRoot) {
  const char* environment = std::getenv(kPortsEnvironment);
  std::vector<std::string> devices;
  for (const std::string& tty : ListSerialPorts(sysfsRoot))
    devices.push_back(JoinPath(devRoot, tty));
  return Build(environment ? environment : "",
               JoinPath(GetAppFolder(AppFolderBase), kPortsFileName), devices);
}

std::string ComPortMap::devicePath(int32_t number) const {
  for (const ComPortEntry& e : entries_) {
    if (e.number == number) return e.device;
  }
  return {};
}

}  // namespace qv
