// A found device as every view shows it: a snapshot read on the controller's thread, so that no
// view reads a device while a worker thread upgrades it, and the one place where a device status
// becomes text, tone and icon.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <memory>

#include "unit_info.h"

namespace qv {

class clsQVDevice;

using DevicePtr = std::shared_ptr<clsQVDevice>;
using DeviceList = std::vector<DevicePtr>;  // display order; position i is device i + 1

// How much a status text says: the window's row has room for a hint where to look next.
enum class StatusWording { Window, Console };

// The mark beside a row: none, a tick for a unit that is done, a warning for one that failed.
enum class StatusIcon { None, OK, Warning };

struct StatusLook {
  bool failed;      // shown in the failure colour
  StatusIcon icon;  // the picture name is IconName(icon)
};

StatusLook LookOf(DeviceStatus status);
// "OK", "Warning" or "" for none.
const char* IconName(StatusIcon icon);
// The device's own message, or the fixed text of a status that has one.
std::string StatusText(DeviceStatus status, const std::string& message, StatusWording wording);

struct DeviceRow {
  DevicePtr device;  // its identity; its properties are read only through this snapshot
  int32_t type = 0;
  std::string model;
  std::string description;  // the model's description, heading its group in the window
  std::string port;
  std::string serialNumber;
  std::string unitId;
  std::string currentVersions;
  DeviceStatus status = kStatusNoFirmware;
  std::string statusMessage;  // as the device gives it
  bool selected = false;
  bool hasFirmware = false;         // a firmware version is selected for it
  bool productionFirmware = false;  // that version is a production release
  std::string selectedVersion;      // "image [release type] (name)", empty without one
  std::vector<std::string> warnings;
  std::vector<std::string> errors;
};

// Reads the device now; call it on the thread that owns the device.
DeviceRow MakeDeviceRow(const DevicePtr& device, const std::string& port);

}  // namespace qv
