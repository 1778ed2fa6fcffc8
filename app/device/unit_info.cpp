/*
 * Turns what is known of a unit into the texts shown for it. The functions depend on their
 * arguments alone and change nothing but the two output vectors of GeneralUnitInfo, so they can be
 * called in any order. GeneralUnitInfo fills its table through the value helpers, while
 * StatusMessage words the same status codes differently for a separate message.
 */
#include "unit_info.h"

namespace qv {

namespace {

std::string OrUnknown(const std::string& s) {
  return s.empty() ? "Unknown" : s;
}

}  // namespace

std::string FirmwareDescription(int32_t imageNumber, const std::string& releaseType,
                                const std::string& versionDisplay) {
  return "Release " + std::to_string(imageNumber) + " " + releaseType + " (" + versionDisplay + ")";
}

std::string StatusMessage(int32_t status, const ModelProfile& profile,
                          const std::string& firmwareDescription) {
  switch (status) {
    case kStatusNoFirmware:
      return "No firmware selected";
    case kStatusReady:
      // A known firmware description replaces the generic phrase, so the ready state names what
      // would be installed.
      return firmwareDescription.empty() ? "Ready to update" : firmwareDescription;
    case kStatusUpToDate:
      return "Up to date";
    case kStatusUpdated:
      return "Updated successfully";
    case kStatusErrors:
      return "One or more errors occured";
    case kStatusNotSupported:
      return profile.unsupportedText;
    // kStatusUpdating lands here and gives an empty text, whereas StatusInfoValue gives "Unknown"
    // for it.
    default:
      return "";
  }
}

std::string StatusInfoValue(int32_t status) {
  switch (status) {
    case kStatusNoFirmware:
      return "Awaiting firmware selection";
    case kStatusReady:
      return "Ready to update";
    case kStatusUpToDate:
      return "Up to Date";
    case kStatusUpdated:
      return "Successfully updated";
    case kStatusErrors:
      return "One or more errors occured";
    default:
      return "Unknown";
  }
}

std::string CurrentVersionsText(const UnitInfo& info) {
  if (info.ImageNumber >= 0) {
    return FirmwareDescription(info.ImageNumber, info.ReleaseType, info.VersionDisplay);
  }
  // With no image number, a version "1.02A" still gives "Unknown Release (1.02A)".
  if (!info.VersionDisplay.empty()) return "Unknown Release (" + info.VersionDisplay + ")";
  return "Unknown";
}

std::string FirmwareVersionInfoValue(const UnitInfo& info) {
  std::string value = info.ImageNumber <= 0
                          ? "Unknown Release " + info.ReleaseType
                          : "Release " + std::to_string(info.ImageNumber) + " " + info.ReleaseType;
  if (!info.VersionDisplay.empty()) value += " (" + info.VersionDisplay + ")";
  return value;
}

void GeneralUnitInfo(const UnitInfo& info, std::vector<std::string>& labels,
                     std::vector<std::string>& values) {
  // Labels and values pair up by index, so a row must be added to both lists at the same place.
  labels = {"Serial Number", "Unit ID", "Bootloader Version", "Firmware Version", "Device Status"};
  values = {OrUnknown(info.SerialNumber), OrUnknown(info.UnitID), OrUnknown(info.IDCode),
            FirmwareVersionInfoValue(info), StatusInfoValue(info.DeviceStatus)};
}

}  // namespace qv
