/*
 * Keeps one simulator process and the files around it in a temporary folder. Start turns the units
 * into the simulator's arguments and remembers their count, from which Ports and Run later build
 * the names COM1 to COMn; Stop leaves that count as it is. Numbering starts at 1, so unit i is
 * units[i - 1] and has Link(i) and DumpPath(i).
 */
#include "sim_bed.h"

#include <cstdio>
#include <filesystem>

#include "device_types.h"

namespace qv::test {

SimBed::SimBed() {
  for (int32_t type : {1, 2, 3}) WriteVersion(TypicalPackage(type));
}

void SimBed::WriteVersion(const PackageContents& contents) const {
  const std::string folder = UserFolder() + "/Versions/" + DeviceTypeName(contents.deviceType) +
                             "/0001/" + std::to_string(contents.image);
  // Files of the earlier version would otherwise stay beside the new ones.
  std::filesystem::remove_all(folder);
  MakeVersion(folder, contents);
}

SimBed::~SimBed() {
  Stop();
}

SimUnit SimBed::Unit(int32_t deviceType, int n) {
  // The serial number's digits after "SN" name the model, as the units' own converters do.
  const char* code = deviceType == 2 ? "12" : deviceType == 3 ? "14" : "11";
  char unitId[17], serial[9];
  const auto number = static_cast<unsigned>(n);
  // Both buffers are filled exactly: 5 + 11 characters and 2 + 2 + 4, each with its terminator.
  // Unit(2, 7) gets 10A3F00000000007 and SN120007; the remainder keeps the serial's number at four
  // digits, so 10007 gives SN120007 as well.
  std::snprintf(unitId, sizeof unitId, "10A3F%011u", number);
  std::snprintf(serial, sizeof serial, "SN%s%04u", code, number % 10000u);
  return {DeviceTypeName(deviceType), unitId, serial, {}};
}

bool SimBed::Start(const std::vector<SimUnit>& units,
                   const std::vector<std::string>& qvsimSettings) {
  Stop();
  std::vector<std::string> args = qvsimSettings;
  count_ = static_cast<int>(units.size());
  for (int i = 1; i <= count_; ++i) {
    const SimUnit& unit = units[static_cast<size_t>(i - 1)];
    for (const std::string& a :
         {std::string("--model"), unit.model, std::string("--unit-id"), unit.unitId,
          std::string("--serial"), unit.serial, std::string("--link"), Link(i),
          std::string("--dump"), DumpPath(i)}) {
      args.push_back(a);
    }
    args.insert(args.end(), unit.settings.begin(), unit.settings.end());
  }
  sim_ = std::make_unique<SimProcess>(QVSIM_PATH, args);
  return sim_->ready();
}

void SimBed::Stop() {
  // Without a process there is nothing to do, so the destructor may follow an explicit Stop.
  if (!sim_) return;
  sim_->stop();
  simCpuMs_ = sim_->cpuMs();
  sim_.reset();
}

std::string SimBed::Link(int n) const {
  return dir_.str() + "/com" + std::to_string(n);
}

std::string SimBed::DumpPath(int n) const {
  return dir_.str() + "/unit" + std::to_string(n) + ".flash";
}

std::string SimBed::Ports() const {
  std::string ports;
  for (int i = 1; i <= count_; ++i) ports += (i > 1 ? ",COM" : "COM") + std::to_string(i);
  return ports;
}

std::string SimBed::Data() const {
  return dir_.str() + "/data";
}

ProgramResult SimBed::Run(const std::string& program, const std::vector<std::string>& args,
                          const OutputWatch& watch) const {
  // Two units in /tmp/x give COM1=/tmp/x/com1;COM2=/tmp/x/com2.
  std::string ports;
  for (int i = 1; i <= count_; ++i) {
    ports += (i > 1 ? ";COM" : "COM") + std::to_string(i) + "=" + Link(i);
  }
  return RunProgram(program, args, {{"QVUPDATE_PORTS", ports}, {"XDG_DATA_HOME", Data()}}, true,
                    watch);
}

}  // namespace qv::test
