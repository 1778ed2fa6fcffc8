/*
 * Builds an instrument's configuration and changes it one key and value at a time. DefaultConfig()
 * gives a model its typical flash files, and ApplyOption() parses a value with the small helpers
 * and stores it or reports an error. The flash files carry the unit ID, so the ID has to be
 * changed through SetUnitId() to keep both in step. The table behind OptionHelp() is only text:
 * ApplyOption() does not consult it, so a new key needs an entry in both.
 */
#include "instrument_config.h"

#include <algorithm>
#include <cstdlib>

namespace qv::sim {

namespace {

const char kFactoryDate[] = "5 Mar 2009, 14:03:07";

// Accepts a decimal number only if it fills the text to its end: "12" passes, "12x" and "" do not.
// On failure value keeps what it held, so callers set it beforehand.
bool ParseInteger(const std::string& text, int64_t min, int64_t max, int64_t& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  const long long parsed = std::strtoll(text.c_str(), &end, 10);
  if (*end != '\0' || parsed < min || parsed > max) return false;
  value = parsed;
  return true;
}

bool ParseMs(const std::string& text, uint32_t& ms) {
  int64_t value = 0;
  // The upper limit keeps the value well within uint32_t.
  if (!ParseInteger(text, 0, 86400000, value)) return false;
  ms = static_cast<uint32_t>(value);
  return true;
}

bool IsTrue(const std::string& value) {
  // An empty value counts as true, so naming a flag is enough to set it. The words are
  // case-sensitive, and anything else means false, not an error.
  return value.empty() || value == "1" || value == "yes" || value == "true" || value == "on";
}

// "N:runMs", "N:runMs:endState" or "N:runMs:never".
bool ParseProgram(const std::string& text, InstrumentConfig& config) {
  const size_t first = text.find(':');
  if (first == std::string::npos) return false;
  const size_t second = text.find(':', first + 1);
  int64_t number = 0;
  ProgramBehaviour behaviour;
  // Without a second colon the count passed to substr() is huge and is cut at the end of the text:
  // "5:200" gives number 5 and 200 ms, and the end state keeps its default.
  if (!ParseInteger(text.substr(0, first), 0, 0x7FFFFFFF, number) ||
      !ParseMs(text.substr(first + 1, second - first - 1), behaviour.runMs)) {
    return false;
  }
  if (second != std::string::npos) {
    const std::string end = text.substr(second + 1);
    int64_t state = 0;
    if (end == "never") {
      behaviour.neverEnds = true;
    } else if (ParseInteger(end, -1000, 1000, state)) {
      behaviour.endState = static_cast<int32_t>(state);
    } else {
      return false;
    }
  }
  // Reached only when all parts were valid, so a bad text changes nothing. A second setting for
  // the same number replaces the first.
  config.programs[static_cast<int32_t>(number)] = behaviour;
  return true;
}

struct OptionInfo {
  const char* key;
  const char* help;
};

const OptionInfo kOptions[] = {
    {"model", "QV-3310, QV-4480 or QV-3360 (first: resets the other settings to the model's)"},
    {"unit-id", "unit ID, 16 hexadecimal characters beginning 10"},
    {"serial", "serial number, or 'none'"},
    {"bootloader-rev", "bootloader revision (CGRV answer), e.g. 0001"},
    {"software", "software version shown by ?HS2, e.g. 1.02"},
    {"ffs", "flash file system version shown by ?HS4, e.g. 2.0"},
    {"hal", "hardware abstraction layer version shown by ?HS3"},
    {"app-number", "application number running at start"},
    {"start", "application, bootloader or off"},
    {"power-on-after", "with start=off: milliseconds until the unit is switched on"},
    {"flash-empty", "an empty flash directory (no files)"},
    {"flash-erased", "a fully erased flash (no directory)"},
    {"program", "N:MS[:STATE|never] stored program N runs MS ms, then reports STATE"},
    {"answer-delay", "milliseconds before each answer (default 1)"},
    {"boot-delay", "milliseconds from restart to the bootloader banner"},
    {"autostart-window", "milliseconds the bootloader waits before starting application 1"},
    {"app-start-delay", "milliseconds from CRPG to the application answering"},
    {"drop", "K: the K-th command is lost"},
    {"garble", "K: the K-th command arrives corrupted"},
    {"garble-answer", "K: the answer to the K-th command arrives corrupted"},
    {"refuse-save", "K or all: the K-th (or every) FS command is refused"},
    {"disconnect", "K: the line goes dead when the K-th command arrives"},
    {"corrupt-calibration", "the calibration file loses a bit when it is stored"},
    {"no-banner", "the bootloader prints no banner"},
    {"slow", "MS added to every answer's delay"},
    {"override", "COMMAND=>ANSWER: answer COMMAND with ANSWER (empty: no answer)"},
};

}  // namespace

// The same model and unit ID must give equal lists on each call, because SetUnitId() compares
// against a fresh one to detect edited files.
std::vector<FlashFile> TypicalFlashFiles(Model model, const std::string& unitId) {
  const std::string& number = ProfileFor(model).modelNumber;
  return {CalibrationFile(unitId),
          ApplicationFile(1, ProfileFor(model).name + " Main Application", number + "R102A.X",
                          kFactoryDate, "0123456789ABCDEF00FF"),
          VersionInfoFile(102, "1.02A", "", kFactoryDate)};
}

InstrumentConfig DefaultConfig(Model model) {
  InstrumentConfig config;
  config.model = model;
  config.flashFiles = TypicalFlashFiles(model, config.unitId);
  return config;
}

void SetUnitId(InstrumentConfig& config, const std::string& unitId) {
  // Compared while config still holds the old ID. Files that differ from the typical set, such as
  // an emptied list, are left as they are.
  if (config.flashFiles == TypicalFlashFiles(config.model, config.unitId))
    config.flashFiles = TypicalFlashFiles(config.model, unitId);
  config.unitId = unitId;
}

bool ApplyOption(InstrumentConfig& config, const std::string& key, const std::string& value,
                 std::string& error) {
  int64_t number = 0;
  bool ok = true;
  if (key == "model") {
    Model model{};
    // An unknown name leaves config untouched, while a known one discards the settings applied
    // before it.
    ok = ModelFromName(value, model);
    if (ok) config = DefaultConfig(model);
  } else if (key == "unit-id") {
    SetUnitId(config, value);
  } else if (key == "serial") {
    config.serialNumber = value == "none" ? "" : value;
  } else if (key == "bootloader-rev") {
    config.bootloaderRevision = value;
  } else if (key == "software") {
    config.softwareVersion = value;
  } else if (key == "ffs") {
    config.ffsVersion = value;
  } else if (key == "hal") {
    config.halVersion = value;
  } else if (key == "app-number") {
    ok = ParseInteger(value, -1000000, 1000000, number);
    config.applicationNumber = static_cast<int32_t>(number);
  } else if (key == "start") {
    ok = value == "application" || value == "bootloader" || value == "off";
    config.start = value == "bootloader" ? StartMode::Bootloader
                   : value == "off"      ? StartMode::Off
                                         : StartMode::Application;
  } else if (key == "power-on-after") {
    ok = ParseMs(value, config.powerOnAfterMs);
  } else if (key == "flash-empty") {
    config.flashFiles.clear();
    // An erased flash takes precedence when the instrument is built, so the flag must be off for
    // an empty directory to appear.
    config.flashErased = false;
  } else if (key == "flash-erased") {
    // The file list is kept, so switching this off again brings the files back.
    config.flashErased = IsTrue(value);
  } else if (key == "program") {
    ok = ParseProgram(value, config);
  } else if (key == "answer-delay") {
    ok = ParseMs(value, config.answerDelayMs);
  } else if (key == "boot-delay" || key == "autostart-window" || key == "app-start-delay") {
    // The three delays share one parse, and the key picks the member to set. A delay of 0 counts
    // as set and overrides the model's own.
    uint32_t ms = 0;
    ok = ParseMs(value, ms);
    (key == "boot-delay"         ? config.bootDelayMs
     : key == "autostart-window" ? config.autoStartWindowMs
                                 : config.appStartDelayMs) = ms;
  } else if (key == "drop" || key == "garble" || key == "garble-answer" || key == "disconnect") {
    // Commands are counted from 1, so 0 is refused. Repeating "drop", "garble" or "garble-answer"
    // adds further commands, whereas "disconnect" keeps the last number given.
    ok = ParseInteger(value, 1, INT64_MAX, number);
    if (key == "drop") config.faults.dropCommands.insert(number);
    if (key == "garble") config.faults.garbleCommands.insert(number);
    if (key == "garble-answer") config.faults.garbleAnswers.insert(number);
    if (key == "disconnect") config.faults.disconnectAtCommand = number;
  } else if (key == "refuse-save") {
    // "all" and single numbers are stored apart, so a later number does not cancel "all".
    if (value == "all") {
      config.faults.refuseEverySave = true;
    } else {
      ok = ParseInteger(value, 1, INT64_MAX, number);
      config.faults.refusedSaves.insert(number);
    }
  } else if (key == "no-banner") {
    config.faults.missingBanner = IsTrue(value);
  } else if (key == "corrupt-calibration") {
    config.faults.corruptCalibration = IsTrue(value);
  } else if (key == "slow") {
    ok = ParseMs(value, config.faults.slowAnswerMs);
  } else if (key == "override") {
    // The first "=>" separates the two, so only the answer may contain another. ">HN27=4=>OK"
    // splits at index 7 into ">HN27=4" and "OK". An arrow at index 0 would leave no command and is
    // refused.
    const size_t arrow = value.find("=>");
    ok = arrow != std::string::npos && arrow > 0;
    if (ok) config.faults.answerOverrides[value.substr(0, arrow)] = value.substr(arrow + 2);
  } else {
    error = "unknown setting '" + key + "'";
    return false;
  }
  if (!ok) error = "invalid value '" + value + "' for " + key;
  return ok;
}

std::string OptionHelp() {
  std::string text;
  for (const auto& option : kOptions) {
    std::string key = option.key;
    // Pads keys to 18 characters but leaves at least one space after a longer one:
    // "corrupt-calibration" has 19 and is padded to 20.
    key.resize(std::max<size_t>(18, key.size() + 1), ' ');
    text += "  " + key + option.help + "\n";
  }
  return text;
}

}  // namespace qv::sim
