// One emulated instrument: the state machine behind the serial line (application, bootloader,
// restarts, power, line speed), its flash, stored programs and injected faults. It never reads
// a clock: callers pass the current time in milliseconds with every call, run its timers with
// advance() when nextTimerMs() comes, and send the bytes takeOutput() hands them when each is
// due.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "flash_memory.h"
#include "instrument_config.h"
#include "profile.h"
#include "tekhex.h"

namespace qv::sim {

enum class Mode { Off, Booting, Bootloader, Starting, Application };

// Bytes the unit starts to send at atMs, at its line speed of that moment.
struct Transmission {
  uint64_t atMs = 0;
  std::string bytes;
  int32_t baud = 9600;
};

enum class Direction { ToUnit, FromUnit, Event };

struct TrafficEntry {
  uint64_t atMs = 0;
  Direction direction = Direction::Event;
  std::string text;  // a command or answer line without its carriage return, or an event
};

// The boot application received since the last "CLDP", held in RAM until the next restart.
struct BootLoad {
  std::vector<TekHexRecord> dataRecords;
  std::optional<uint64_t> entry;
  int32_t badRecords = 0;
  // The loaded bytes joined in address order (gaps filled with 0xFF) from the lowest address.
  std::string image(uint64_t& baseAddress) const;
};

class Instrument {
 public:
  explicit Instrument(InstrumentConfig config);
  // Why the configured flash could not be built (the flash is then erased); empty when fine.
  const std::string& setupError() const { return setupError_; }

  // The unit is plugged in at nowMs, in its configured start state. Called once.
  void start(uint64_t nowMs);
  // Runs every timer due at or before nowMs, each at its own time.
  void advance(uint64_t nowMs);
  std::optional<uint64_t> nextTimerMs() const;
  // Bytes from the host, sent at hostBaud; the unit hears them only at its own speed.
  void receive(uint64_t nowMs, const std::string& bytes, int32_t hostBaud);
  void lineBreak(uint64_t nowMs);
  std::vector<Transmission> takeOutput();

  void powerOn(uint64_t nowMs);
  void powerOff(uint64_t nowMs);
  void disconnect(uint64_t nowMs);
  void reconnect(uint64_t nowMs);

  Mode mode() const { return mode_; }
  int32_t baud() const { return baud_; }
  int32_t applicationNumber() const { return appNumber_; }
  bool connected() const { return connected_; }
  const ModelProfile& profile() const { return profile_; }
  // Faults, programs and identity may be changed between calls.
  InstrumentConfig& config() { return config_; }

  const std::string& flash() const { return flash_.bytes(); }
  void setFlash(std::string bytes) { flash_.setBytes(std::move(bytes)); }
  const BootLoad& bootLoad() const { return bootLoad_; }
  int32_t bootApplicationStarts() const { return bootAppStarts_; }
  const std::vector<TrafficEntry>& traffic() const { return traffic_; }
  // The command lines the unit heard, in order.
  std::vector<std::string> commands() const;

 private:
  enum class Timer { PowerOn, BootReady, AutoStart, AppReady };
  struct Program {
    int32_t number = 0;
    uint64_t startMs = 0;
  };

  bool listening() const { return mode_ == Mode::Bootloader || mode_ == Mode::Application; }
  void onTimer(uint64_t nowMs, Timer timer);
  void addTimer(uint64_t dueMs, Timer timer);
  void cancelTimer(Timer timer);
  void onLine(uint64_t nowMs, std::string line);
  void respond(uint64_t nowMs, int64_t command, std::string answer);
  void send(uint64_t nowMs, std::string bytes);
  void log(uint64_t nowMs, Direction direction, std::string text);
  void restart(uint64_t nowMs, const std::string& why);
  void startApplication(uint64_t nowMs, int32_t number);
  bool application(uint64_t nowMs, int64_t command, const std::string& line);
  bool bootloader(uint64_t nowMs, int64_t command, const std::string& line);
  bool flashCommand(uint64_t nowMs, int64_t command, const std::string& line);
  // Once the directory lists a stored calibration file, clears one bit of it (fault injection).
  void corruptStoredCalibration(uint64_t nowMs);
  std::string readNumber(int32_t parameter) const;
  std::string readText(int32_t parameter) const;
  std::string programState(uint64_t nowMs, int32_t processor) const;

  InstrumentConfig config_;
  ModelProfile profile_;
  std::string setupError_;
  FlashMemory flash_;

  bool started_ = false;
  bool connected_ = true;
  Mode mode_ = Mode::Off;
  int32_t baud_ = 9600;
  int32_t appNumber_ = 0;
  int32_t selectedApp_ = 0;    // the flash application "CLF" named last
  bool bootSelected_ = false;  // a boot record came after the last "CLF": "CRPG" starts the load
  bool caught_ = false;
  std::string line_;
  int64_t commandCount_ = 0;
  int64_t saveCount_ = 0;
  bool calibrationCorrupted_ = false;
  std::vector<std::pair<uint64_t, Timer>> timers_;
  std::map<int32_t, int32_t> numbers_;   // ">HN" parameters set since the last restart
  std::map<int32_t, Program> programs_;  // by processor
  BootLoad bootLoad_;
  int32_t bootAppStarts_ = 0;
  std::vector<Transmission> out_;
  std::vector<TrafficEntry> traffic_;
};

// The traffic log as text, one entry a line: time, then "> " for commands, "< " for answers
// and "* " for events.
std::string FormatTraffic(const std::vector<TrafficEntry>& traffic);

}  // namespace qv::sim
