// COM name resolution: the environment's list, a ports.dat and the machine's serial ports, given
// as three parts separated by zero bytes (the ports one a line). Every COM number stands for one
// device, numbers are 1 or more and ordered, and each resolves to the device listed for it.
#include "check.h"
#include "com_port_map.h"
#include "scratch.h"
#include "text.h"

using namespace qv;
using qv::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> parts = Split(fuzz::AsText(data, size), std::string(1, '\0'));
  parts.resize(std::max<size_t>(parts.size(), 3));
  fuzz::Scratch& scratch = fuzz::Scratch::Get();
  scratch.Reset();
  const std::string portsDat = scratch.Write("ports.dat", parts[1]);
  std::vector<std::string> serialPorts;
  for (const std::string& tty : Split(parts[2], "\n")) {
    if (!tty.empty() && serialPorts.size() < 64) serialPorts.push_back("/dev/" + tty);
  }

  const ComPortMap map = ComPortMap::Build(parts[0], portsDat, serialPorts);
  Require(map.portsFileProblem().empty(), "a small regular ports.dat is read without a problem");
  int32_t previous = 0;
  for (const ComPortEntry& e : map.entries()) {
    Require(e.number > previous, "COM numbers are 1 or more, each once, in order");
    Require(!e.device.empty(), "a COM number stands for a device");
    Require(map.devicePath(e.number) == e.device, "a COM number resolves to its device");
    previous = e.number;
  }
  return 0;
}
