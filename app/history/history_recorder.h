// What the update history is told: a unit identified, an update attempt of a unit begun and
// ended. The controller tells it; a recorder keeps it (the SQL store in the programs).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

class clsQVDevice;

// What is known of a unit at one moment, as plain text.
struct UnitFacts {
  std::string model;  // "QV-3310"
  std::string serialNumber;
  std::string unitId;
  std::string idCode;
  std::string port;               // the port it was found on ("COM3", "USB-SN140001")
  std::string release;            // the image number it carries, with its release type ("103 Beta")
  std::string versionText;        // its versions as the device list shows them
  std::string calibrationBackup;  // path of the unit's calibration backup file
  // The unit's calibration as read back after a rewrite (text form); empty when not read.
  std::string calibrationReadBack;
};

struct AttemptOutcome {
  int32_t status = 0;  // the device status code after the attempt
  std::string statusMessage;
  // The warnings and errors as the error log lists them: "Warning: " + text, "Error: " + text.
  std::vector<std::string> problems;
};

class HistoryRecorder {
 public:
  virtual ~HistoryRecorder() = default;
  // Each returns the text for the error log when the history could not be written and the
  // user has not been told yet; "" otherwise. None of them ever stops the caller's work.
  virtual std::string AttemptStarted(const UnitFacts& unit) = 0;
  virtual std::string AttemptFinished(const UnitFacts& unit, const AttemptOutcome& outcome) = 0;
  virtual std::string UnitSeen(const UnitFacts& unit) = 0;
};

// The facts a device object shows; port as the search found it.
UnitFacts FactsOf(clsQVDevice& device, const std::string& port);
// The outcome a device shows after its upgrade, with its problems as logged.
AttemptOutcome OutcomeOf(clsQVDevice& device, const std::vector<std::string>& warnings,
                         const std::vector<std::string>& errors);

}  // namespace qv
