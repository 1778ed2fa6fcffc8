// Everything that makes one emulated unit: its model, identity, state at start, flash contents,
// stored programs, timing and the faults it should show.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "flash_image.h"
#include "profile.h"

namespace qv::sim {

enum class StartMode { Application, Bootloader, Off };

// A stored program started with "PS1F" + number: reports "running" for runMs, then endState
// (0 finished, 5 or more an error); neverEnds keeps it running.
struct ProgramBehaviour {
  uint32_t runMs = 200;
  int32_t endState = 0;
  bool neverEnds = false;
};

// Commands are counted from 1 in the order the unit receives them while it listens (bootloader
// or application running), whatever their content.
struct Faults {
  std::set<int64_t> dropCommands;    // lost on the wire: no effect, no answer
  std::set<int64_t> garbleCommands;  // arrive with their middle character corrupted
  std::set<int64_t> garbleAnswers;   // the answer arrives with its middle character corrupted
  std::set<int64_t> refusedSaves;    // the k-th "FS" answers "ERR" and saves nothing
  bool refuseEverySave = false;
  // The first calibration file stored after the start loses a bit of its last non-zero byte,
  // as a worn cell would.
  bool corruptCalibration = false;
  int64_t disconnectAtCommand = 0;  // the cable is pulled as this command arrives
  bool missingBanner = false;       // the bootloader starts without printing its banner
  uint32_t slowAnswerMs = 0;        // added to every answer's delay
  std::map<std::string, std::string> answerOverrides;  // exact command -> answer ("" = none)
};

struct InstrumentConfig {
  Model model = Model::QV3310;
  std::string unitId = "10A3F00000000001";
  std::string serialNumber = "SN001234";  // empty: the unit has none
  std::string bootloaderRevision = "0001";
  std::string softwareVersion = "1.02";
  std::string ffsVersion = "2.0";
  std::string halVersion = "1.1";
  int32_t applicationNumber = 1;  // the application running at start
  StartMode start = StartMode::Application;
  uint32_t powerOnAfterMs = 0;  // with StartMode::Off: switched on this long after start
  std::vector<FlashFile> flashFiles;
  bool flashErased = false;  // no file system at all (directory reads as 0xFFFFFFFF)
  std::map<int32_t, ProgramBehaviour> programs;  // unlisted programs use the defaults
  uint32_t answerDelayMs = 1;
  std::optional<uint32_t> bootDelayMs;  // defaults from the model's profile
  std::optional<uint32_t> autoStartWindowMs;
  std::optional<uint32_t> appStartDelayMs;
  Faults faults;
};

// A unit as it leaves the factory: calibration, version information and one application file
// named after the model ("3310R102A.X" and so on).
InstrumentConfig DefaultConfig(Model model);
std::vector<FlashFile> TypicalFlashFiles(Model model, const std::string& unitId);
// Gives the unit another ID; a factory flash's calibration, which carries the ID, goes with it.
void SetUnitId(InstrumentConfig& config, const std::string& unitId);

// Sets one setting by name, as qvsim's flags and configuration files give them (the "flash"
// file is read by the caller). Returns false with a reason for an unknown key or a bad value.
bool ApplyOption(InstrumentConfig& config, const std::string& key, const std::string& value,
                 std::string& error);
// The keys ApplyOption understands, with a short description each, for --help.
std::string OptionHelp();

}  // namespace qv::sim
