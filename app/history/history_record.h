// The records of the update history: one per update attempt of a unit, one per unit seen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// Times are UTC texts "yyyy-mm-ddThh:mm:ss.zzzZ", so that text order is time order in every
// store.
struct AttemptRecord {
  std::string id;  // a UUID: the same attempt sent twice is stored once
  std::string startTime;
  std::string endTime;
  std::string station;
  std::string user;
  std::string model;
  std::string serialNumber;
  std::string unitId;
  std::string idCode;
  std::string port;
  std::string fromRelease;
  std::string fromVersion;
  std::string toRelease;
  std::string toVersion;
  int32_t status = 0;
  std::string statusMessage;
  std::vector<std::string> errors;  // "Warning: ..." and "Error: ..." lines, as logged
  std::string calibrationBefore;    // SHA-256 (hex) of the backup file; "" when there was none
  std::string calibrationAfter;     // SHA-256 (hex) of the calibration read back; "" when not read
  bool operator==(const AttemptRecord&) const = default;
};

// A unit identified by a search; one row per model, serial number and unit ID.
struct UnitSighting {
  std::string model;
  std::string serialNumber;
  std::string unitId;
  std::string idCode;
  std::string firstSeen;
  std::string lastSeen;
  std::string station;  // where it was seen last
  std::string port;
  bool operator==(const UnitSighting&) const = default;
};

// Which attempts a listing shows; empty fields do not filter.
struct HistoryFilter {
  std::string serialNumber;
  std::string unitId;
  std::string since;  // a time text as above: attempts that started at or after it
  std::string station;
};

}  // namespace qv
