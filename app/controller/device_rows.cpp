/*
 * Turns a device and its status into what a view displays. MakeDeviceRow copies the device's
 * properties into a row in one pass, and the three status functions are pure mappings that a view
 * applies later to the row's status and message. They share no state, so a row goes stale until it
 * is made again. The device pointer is dereferenced unchecked and must not be null.
 */
#include "device_rows.h"

#include "device_types.h"
#include "firm_version.h"
#include "qv_device.h"

namespace qv {

StatusLook LookOf(DeviceStatus status) {
  switch (status) {
    case kStatusUpToDate:
    case kStatusUpdated:
      return {false, StatusIcon::OK};
    case kStatusErrors:
    case kStatusNotSupported:
      return {true, StatusIcon::Warning};
    default:
      return {false, StatusIcon::None};
  }
}

const char* IconName(StatusIcon icon) {
  switch (icon) {
    case StatusIcon::OK:
      return "OK";
    case StatusIcon::Warning:
      return "Warning";
    case StatusIcon::None:
      break;
  }
  return "";
}

std::string StatusText(DeviceStatus status, const std::string& message, StatusWording wording) {
  if (status == kStatusErrors) {
    return wording == StatusWording::Window
               ? "Error(s) detected! click the info icon for more details"
               : "Error(s) detected!";
  }
  if (status == kStatusNotSupported) return "This device is not supported by this update utility";
  return message;
}

DeviceRow MakeDeviceRow(const DevicePtr& device, const std::string& port) {
  DeviceRow row;
  row.device = device;
  row.type = device->propDeviceType();
  row.model = DeviceTypeName(row.type);
  row.description = device->propDeviceDescription();
  row.port = port;
  row.serialNumber = device->propSerialNumber();
  row.unitId = device->propUnitID();
  row.currentVersions = device->propCurrentVersions();
  // One call yields both: the status is returned and its message is written into the row.
  row.status = static_cast<DeviceStatus>(device->propDeviceStatus(row.statusMessage));
  row.selected = device->propSelectedForUpdate();
  if (const auto version = device->AGetSelectedFirmware()) {
    row.hasFirmware = true;
    row.productionFirmware = version->prop_ReleaseType().empty();
    // Image 105 named "2.1" reads "105 (2.1)" as a production release and "105 Beta (2.1)" with
    // release type "Beta".
    row.selectedVersion = std::to_string(version->prop_ImageNumber()) +
                          (row.productionFirmware ? "" : " " + version->prop_ReleaseType()) + " (" +
                          version->prop_VersionDisplayName() + ")";
  }
  device->AGetWarningsAndErrors(row.warnings, row.errors);
  return row;
}

}  // namespace qv
