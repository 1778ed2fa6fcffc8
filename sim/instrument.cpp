/*
 * Turns bytes from the host into command lines, carries them out against the unit's state and
 * queues dated answers. receive() runs the timers that are due, then collects characters until a
 * carriage return hands the line to onLine(), which applies the injected faults and picks the
 * bootloader or application handler; either may pass the line on to flashCommand(). Answers go
 * through respond() and send() into out_, which takeOutput() empties. A restart is a chain of
 * timers: restart() arms BootReady, which may arm AutoStart, and startApplication() arms AppReady.
 */
#include "instrument.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "digits.h"

namespace qv::sim {

namespace {

constexpr int32_t kSlowBaud = 9600;
constexpr int32_t kFastBaud = 115200;
constexpr size_t kMaxLine = 65536;
const char kOk[] = "OK";
const char kError[] = "ERR";
const char kRunning[] = "1";

// Changes the character at size/2, so "OK" with '0' and '1' becomes "O0". The alternative is used
// when the replacement already stands there, so a non-empty text is sure to differ afterwards.
void CorruptMiddle(std::string& text, char replacement, char alternative) {
  if (text.empty()) return;
  char& c = text[text.size() / 2];
  c = c == replacement ? alternative : replacement;
}

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

}  // namespace

std::string BootLoad::image(uint64_t& baseAddress) const {
  baseAddress = 0;
  if (dataRecords.empty()) return {};
  // The first pass finds the span and the second copies into it. Records of 2 bytes at 0x100 and 1
  // byte at 0x104 give low 0x100, high 0x105 and 5 bytes, of which indexes 2 and 3 stay 0xFF.
  // Where records overlap, the one received later wins.
  uint64_t low = UINT64_MAX, high = 0;
  for (const auto& record : dataRecords) {
    low = std::min(low, record.address);
    high = std::max(high, record.address + record.data.size());
  }
  baseAddress = low;
  std::string bytes(static_cast<size_t>(high - low), '\xFF');
  for (const auto& record : dataRecords)
    bytes.replace(static_cast<size_t>(record.address - low), record.data.size(), record.data);
  return bytes;
}

// profile_ is chosen from config_, not from the moved parameter, so config_ must stay declared
// before profile_ in the class. Delays set in the configuration then replace the model's own.
Instrument::Instrument(InstrumentConfig config)
    : config_(std::move(config)), profile_(ProfileFor(config_.model)) {
  if (config_.bootDelayMs) profile_.bootDelayMs = *config_.bootDelayMs;
  if (config_.autoStartWindowMs) profile_.autoStartWindowMs = *config_.autoStartWindowMs;
  if (config_.appStartDelayMs) profile_.appStartDelayMs = *config_.appStartDelayMs;
  std::string bytes;
  if (!config_.flashErased && BuildFlash(config_.flashFiles, bytes, setupError_)) {
    flash_.setBytes(std::move(bytes));
  }
}

void Instrument::start(uint64_t nowMs) {
  if (started_) return;
  started_ = true;
  switch (config_.start) {
    case StartMode::Application:
      mode_ = Mode::Application;
      appNumber_ = config_.applicationNumber;
      log(nowMs, Direction::Event, "running application " + std::to_string(appNumber_));
      break;
    case StartMode::Bootloader:
      mode_ = Mode::Bootloader;
      caught_ = true;
      log(nowMs, Direction::Event, "waiting in bootloader");
      break;
    case StartMode::Off:
      mode_ = Mode::Off;
      log(nowMs, Direction::Event, "switched off");
      // With a delay of 0 no timer is armed, and the unit stays off until powerOn() is called.
      if (config_.powerOnAfterMs > 0) addTimer(nowMs + config_.powerOnAfterMs, Timer::PowerOn);
      break;
  }
}

void Instrument::advance(uint64_t nowMs) {
  while (!timers_.empty()) {
    // The handler may add or clear timers, so the entry is copied and erased before it runs. It
    // gets the due time, not nowMs, which keeps chains exact: a restart at 1000 with a boot delay
    // of 500, a window of 2000 and a start delay of 300 gives events at 1500, 3500 and 3800, even
    // in a single advance(5000). Timers due at the same tick run in the order of the Timer enum.
    auto next = std::min_element(timers_.begin(), timers_.end());
    if (next->first > nowMs) return;
    const auto [due, timer] = *next;
    timers_.erase(next);
    onTimer(due, timer);
  }
}

std::optional<uint64_t> Instrument::nextTimerMs() const {
  if (timers_.empty()) return std::nullopt;
  return std::min_element(timers_.begin(), timers_.end())->first;
}

void Instrument::addTimer(uint64_t dueMs, Timer timer) {
  timers_.emplace_back(dueMs, timer);
}

void Instrument::cancelTimer(Timer timer) {
  std::erase_if(timers_, [timer](const auto& entry) { return entry.second == timer; });
}

void Instrument::onTimer(uint64_t nowMs, Timer timer) {
  switch (timer) {
    case Timer::PowerOn:
      powerOn(nowMs);
      break;
    case Timer::BootReady:
      mode_ = Mode::Bootloader;
      caught_ = false;
      log(nowMs, Direction::Event, "bootloader started");
      if (!config_.faults.missingBanner && !profile_.bootBanner.empty()) {
        log(nowMs, Direction::FromUnit, profile_.bootBanner);
        send(nowMs, profile_.bootBanner + "\r");
      }
      // The window counts from the banner. Without this timer the bootloader waits for "CRPG"
      // however long it takes.
      if (profile_.autoStartsApplication)
        addTimer(nowMs + profile_.autoStartWindowMs, Timer::AutoStart);
      break;
    case Timer::AutoStart:
      if (mode_ == Mode::Bootloader && !caught_) startApplication(nowMs, 1);
      break;
    case Timer::AppReady:
      mode_ = Mode::Application;
      log(nowMs, Direction::Event, "running application " + std::to_string(appNumber_));
      break;
  }
}

void Instrument::powerOn(uint64_t nowMs) {
  // Ignored unless the unit is off. restart() clears the timers, so switching on by hand also
  // removes a pending PowerOn.
  if (mode_ != Mode::Off) return;
  restart(nowMs, "switched on");
}

void Instrument::powerOff(uint64_t nowMs) {
  // Timers due up to this moment still take effect; those after it are dropped. Transmissions
  // already queued in out_ are kept.
  advance(nowMs);
  timers_.clear();
  programs_.clear();
  line_.clear();
  mode_ = Mode::Off;
  log(nowMs, Direction::Event, "switched off");
}

void Instrument::disconnect(uint64_t nowMs) {
  // Only the line is affected: the mode and the timers carry on, while receive() ignores bytes and
  // send() drops them until reconnect().
  connected_ = false;
  line_.clear();
  log(nowMs, Direction::Event, "line disconnected");
}

void Instrument::reconnect(uint64_t nowMs) {
  connected_ = true;
  log(nowMs, Direction::Event, "line reconnected");
}

// Drops what the unit holds in RAM, including timers of the previous run that would otherwise fire
// into the new one. The flash stays, and so do the command and save counters, so the K in a fault
// setting counts across restarts.
void Instrument::restart(uint64_t nowMs, const std::string& why) {
  timers_.clear();
  programs_.clear();
  numbers_.clear();
  line_.clear();
  mode_ = Mode::Booting;
  baud_ = kSlowBaud;
  selectedApp_ = 0;
  bootSelected_ = false;
  bootLoad_ = {};
  log(nowMs, Direction::Event, why);
  addTimer(nowMs + profile_.bootDelayMs, Timer::BootReady);
}

// The number is visible at once, but the unit hears nothing until AppReady sets the mode. The line
// falls back to 9600 baud here, so an answer meant for the old speed must be sent before this
// call.
void Instrument::startApplication(uint64_t nowMs, int32_t number) {
  cancelTimer(Timer::AutoStart);
  mode_ = Mode::Starting;
  baud_ = kSlowBaud;
  appNumber_ = number;
  line_.clear();
  addTimer(nowMs + profile_.appStartDelayMs, Timer::AppReady);
}

void Instrument::receive(uint64_t nowMs, const std::string& bytes, int32_t hostBaud) {
  advance(nowMs);
  if (!connected_ || mode_ == Mode::Off) return;
  bool misheard = false;
  for (char c : bytes) {
    // Compared for each byte, because a command earlier in the same run may have changed the
    // speed; what follows at the old speed is then lost.
    if (hostBaud != baud_) {
      // Framing errors: the UART drops what it cannot read, and the line being built is lost.
      misheard = true;
      line_.clear();
      continue;
    }
    // Bytes that arrive while the unit is booting or starting are dropped, not kept for later.
    if (!listening()) continue;
    if (c == '\r') {
      // line_ is emptied before the command runs. A carriage return on its own gives an empty
      // line, which is numbered like any other command.
      onLine(nowMs, std::exchange(line_, {}));
    } else if (c != '\n' && c != '\0') {
      line_ += c;
      // An overlong line is thrown away whole and collecting starts afresh, so whatever follows up
      // to the carriage return is taken as the command.
      if (line_.size() > kMaxLine) line_.clear();
    }
  }
  if (misheard) {
    log(nowMs, Direction::Event,
        "bytes at " + std::to_string(hostBaud) + " baud not understood (unit at " +
            std::to_string(baud_) + ")");
  }
}

void Instrument::lineBreak(uint64_t nowMs) {
  advance(nowMs);
  line_.clear();
}

std::vector<Transmission> Instrument::takeOutput() {
  return std::exchange(out_, {});
}

std::vector<std::string> Instrument::commands() const {
  std::vector<std::string> lines;
  for (const auto& entry : traffic_) {
    // Garbled commands appear in their garbled form and overridden ones are included; dropped ones
    // were logged as events and are left out.
    if (entry.direction == Direction::ToUnit) lines.push_back(entry.text);
  }
  return lines;
}

void Instrument::log(uint64_t nowMs, Direction direction, std::string text) {
  traffic_.push_back({nowMs, direction, std::move(text)});
}

void Instrument::send(uint64_t nowMs, std::string bytes) {
  // The speed is copied now, even for an answer dated later, so a change of speed right after an
  // answer does not affect it.
  if (connected_) out_.push_back({nowMs, std::move(bytes), baud_});
}

void Instrument::respond(uint64_t nowMs, int64_t command, std::string answer) {
  // Garbling comes before the log entry, so the traffic shows what was really sent. The entry
  // carries the time of the command, not of the delayed answer: with delays of 1 and 500, a
  // command at 1000 is answered at 1501.
  if (config_.faults.garbleAnswers.count(command)) CorruptMiddle(answer, '0', '1');
  log(nowMs, Direction::FromUnit, answer);
  send(nowMs + config_.answerDelayMs + config_.faults.slowAnswerMs, answer + "\r");
}

// The order of the faults matters. The command is numbered first, a disconnect comes before a
// drop, and garbling comes before the override lookup, which therefore sees the garbled text.
void Instrument::onLine(uint64_t nowMs, std::string line) {
  const int64_t command = ++commandCount_;
  const Faults& faults = config_.faults;
  if (faults.disconnectAtCommand == command) {
    disconnect(nowMs);
    return;
  }
  if (faults.dropCommands.count(command)) {
    log(nowMs, Direction::Event, "command " + std::to_string(command) + " lost: " + line);
    return;
  }
  if (faults.garbleCommands.count(command)) CorruptMiddle(line, '~', '#');
  log(nowMs, Direction::ToUnit, line);
  // An override must match the whole line. It replaces the command entirely, so the unit's state
  // does not change, and an empty answer means silence.
  const auto override = faults.answerOverrides.find(line);
  if (override != faults.answerOverrides.end()) {
    if (!override->second.empty()) respond(nowMs, command, override->second);
    return;
  }
  const bool handled = mode_ == Mode::Bootloader ? bootloader(nowMs, command, line)
                                                 : application(nowMs, command, line);
  if (!handled) respond(nowMs, command, kError);
}

// Returns true when the command was dealt with, even if it is one that gets no answer; false makes
// onLine() answer "ERR".
bool Instrument::application(uint64_t nowMs, int64_t command, const std::string& line) {
  int32_t parameter = 0, value = 0;
  if (line.starts_with("?HS") && ParseDigits(line.substr(3), parameter)) {
    respond(nowMs, command, readText(parameter));
    return true;
  }
  if (line.starts_with("?HN") && ParseDigits(line.substr(3), parameter)) {
    respond(nowMs, command, readNumber(parameter));
    return true;
  }
  const size_t equals = line.find('=');
  // ">HN27=4" splits into parameter 27 and value 4. The prefix puts the '=' at index 3 or later,
  // so equals - 3 cannot wrap.
  if (line.starts_with(">HN") && equals != std::string::npos &&
      ParseDigits(line.substr(3, equals - 3), parameter) &&
      ParseDigits(line.substr(equals + 1), value)) {
    if (parameter == 27) {
      if (value != 0 && value != 4) return false;
      // A change of speed is not answered. Value 4 selects 115200 baud and 0 selects 9600; others
      // are refused above.
      baud_ = value == 4 ? kFastBaud : kSlowBaud;
      log(nowMs, Direction::Event, "line speed " + std::to_string(baud_));
    } else if (parameter == 11 && value == 1) {
      restart(nowMs, "restart");
    } else {
      numbers_[parameter] = value;
      respond(nowMs, command, kOk);
    }
    return true;
  }
  if (line.starts_with("PS1F") && ParseDigits(line.substr(4), value)) {
    // Replaces whatever ran on processor 1. Nothing is scheduled: programState() works out the end
    // from the start time.
    programs_[1] = {value, nowMs};
    log(nowMs, Direction::Event, "program " + std::to_string(value) + " started");
    respond(nowMs, command, kOk);
    return true;
  }
  // "?VN103" asks about processor 1. The digits lie between three leading and two trailing
  // characters, hence size() - 5, and the minimum of 6 leaves room for at least one.
  if (line.starts_with("?VN") && line.size() >= 6 && line.compare(line.size() - 2, 2, "03") == 0 &&
      ParseDigits(line.substr(3, line.size() - 5), parameter)) {
    respond(nowMs, command, programState(nowMs, parameter));
    return true;
  }
  return profile_.flashInApplication && flashCommand(nowMs, command, line);
}

// A recognised command, or a boot record even if bad, stops the automatic start; an unknown line
// leaves its timer running.
bool Instrument::bootloader(uint64_t nowMs, int64_t command, const std::string& line) {
  int32_t number = 0;
  bool caught = true;
  if (line == "CGMD") {
    respond(nowMs, command, profile_.modelNumber);
  } else if (line == "CGRV") {
    respond(nowMs, command, config_.bootloaderRevision);
  } else if (line == "CGPI") {
    respond(nowMs, command, config_.unitId);
  } else if (line.starts_with("CLF") && ParseDigits(line.substr(3), number)) {
    selectedApp_ = number;
    // The later of "CLF" and a good data record decides what "CRPG" starts.
    bootSelected_ = false;
    respond(nowMs, command, kOk);
  } else if (line == "CRPG") {
    // Queued before startApplication() resets the speed, so "GO" still goes out at the speed the
    // host is using.
    respond(nowMs, command, "GO");
    if (bootSelected_) ++bootAppStarts_;
    log(nowMs, Direction::Event,
        bootSelected_ ? "starting loaded boot application"
                      : "starting flash application " + std::to_string(selectedApp_));
    // "CLF0" leads to application 1, hence the + 1. A loaded boot application is reported as
    // number 1.
    startApplication(nowMs, bootSelected_ ? 1 : selectedApp_ + 1);
  } else if (line == "CCB4") {
    baud_ = kFastBaud;
    log(nowMs, Direction::Event, "line speed " + std::to_string(baud_));
  } else if (line == "CLDP") {
    bootLoad_ = {};
    bootSelected_ = false;
    respond(nowMs, command, kOk);
  } else if (line.starts_with("%")) {
    TekHexRecord record;
    std::string error;
    if (DecodeTekHex(line, record, error)) {
      if (record.type == kTekHexTermination) bootLoad_.entry = record.address;
      if (record.type == kTekHexData) {
        // The type is tested before the record is moved from. Only data records select the load; a
        // termination record just sets its entry.
        bootLoad_.dataRecords.push_back(std::move(record));
        bootSelected_ = true;
      }
      respond(nowMs, command, kOk);
    } else {
      ++bootLoad_.badRecords;
      log(nowMs, Direction::Event, "bad boot record: " + error);
      respond(nowMs, command, kError);
    }
  } else {
    caught = profile_.flashInBootloader && flashCommand(nowMs, command, line);
  }
  if (caught) {
    caught_ = true;
    cancelTimer(Timer::AutoStart);
  }
  return caught;
}

bool Instrument::flashCommand(uint64_t nowMs, int64_t command, const std::string& line) {
  bool refuse = false;
  if (FlashMemory::IsSave(line)) {
    // Refused saves count too, so the K of a refused save refers to save attempts, not to
    // commands.
    ++saveCount_;
    refuse = config_.faults.refuseEverySave || config_.faults.refusedSaves.count(saveCount_);
  }
  auto answer = flash_.command(line, refuse);
  if (!answer) return false;
  // The flag is set only once a bit has really been cleared, so each accepted save tries again
  // until the directory lists the calibration file. After that the fault does not strike again.
  if (FlashMemory::IsSave(line) && !refuse && config_.faults.corruptCalibration &&
      !calibrationCorrupted_) {
    corruptStoredCalibration(nowMs);
  }
  respond(nowMs, command, std::move(*answer));
  return true;
}

void Instrument::corruptStoredCalibration(uint64_t nowMs) {
  std::vector<DirectoryEntry> entries;
  std::string error;
  if (!ReadFlashDirectory(flash_.bytes(), entries, error)) return;
  const auto calibration = std::find_if(entries.begin(), entries.end(), [](const auto& entry) {
    return entry.fileId == (kSystemFile | 0) && entry.length > 0;
  });
  if (calibration == entries.end()) return;
  // Flash cells only lose bits: the last non-zero byte of the image loses its lowest set bit.
  std::string bytes = flash_.bytes();
  // Walks back from the end of the file, testing before it decrements so that an address of 0
  // cannot wrap. Positions beyond the flash and zero bytes are skipped. A last byte of 0x2C, for
  // example, becomes 0x28.
  for (uint32_t at = calibration->address + calibration->length; at > calibration->address;) {
    --at;
    if (at >= bytes.size()) continue;
    auto byte = static_cast<unsigned char>(bytes[at]);
    if (byte == 0) continue;
    bytes[at] = static_cast<char>(byte & (byte - 1));
    flash_.setBytes(std::move(bytes));
    calibrationCorrupted_ = true;
    log(nowMs, Direction::Event, "calibration corrupted at " + std::to_string(at));
    return;
  }
}

std::string Instrument::readText(int32_t parameter) const {
  const SerialNumberParams& serial = profile_.serialParams;
  switch (parameter) {
    case 1:
      return Quoted(config_.unitId);
    case 2:
      return profile_.banner + " [" + config_.softwareVersion + "] (" + std::to_string(appNumber_) +
             ")";
    case 3:
      return "HAL Version [" + config_.halVersion + "]";
    case 4:
      return "FFS Version [" + config_.ffsVersion + "]";
    default:
      break;
  }
  // The serial number is given only once the host has made the selection that lets readNumber()
  // report "3" for the check parameter; until then the answer is an empty quoted text.
  if (parameter == serial.text && !config_.serialNumber.empty() &&
      readNumber(serial.check) == "3") {
    return Quoted(config_.serialNumber);
  }
  return Quoted("");
}

std::string Instrument::readNumber(int32_t parameter) const {
  const SerialNumberParams& serial = profile_.serialParams;
  // An unset parameter counts as -1 here, so the test for select1 being 0 holds only after the
  // host has written that 0. In answers, unset parameters read as "0".
  auto value = [this](int32_t p) {
    const auto it = numbers_.find(p);
    return it == numbers_.end() ? -1 : it->second;
  };
  const bool hasSerial = !config_.serialNumber.empty();
  if (parameter == serial.count)
    return hasSerial && value(serial.select1) == 0 && value(serial.select2) == 2 ? "1" : "0";
  if (parameter == serial.check)
    return std::to_string(hasSerial ? std::max(value(serial.select3), 0) : 0);
  return std::to_string(std::max(value(parameter), 0));
}

// A program started at 2000 with a run time of 500 reads "1" up to 2499 and its end state from
// 2500 on. The behaviour is looked up at each query, so a changed configuration also applies to a
// running program. Processors without a program read "0".
std::string Instrument::programState(uint64_t nowMs, int32_t processor) const {
  const auto running = programs_.find(processor);
  if (running == programs_.end()) return "0";
  const auto configured = config_.programs.find(running->second.number);
  const ProgramBehaviour behaviour =
      configured == config_.programs.end() ? ProgramBehaviour{} : configured->second;
  if (behaviour.neverEnds || nowMs < running->second.startMs + behaviour.runMs) return kRunning;
  return std::to_string(behaviour.endState);
}

std::string FormatTraffic(const std::vector<TrafficEntry>& traffic) {
  std::string text;
  for (const auto& entry : traffic) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%10llu ms ", static_cast<unsigned long long>(entry.atMs));
    const char* mark = entry.direction == Direction::ToUnit     ? "> "
                       : entry.direction == Direction::FromUnit ? "< "
                                                                : "* ";
    text += stamp + std::string(mark) + entry.text + "\n";
  }
  return text;
}

}  // namespace qv::sim
