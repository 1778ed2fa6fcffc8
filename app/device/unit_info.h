// What a device object knows of its unit, and the texts the windows show for it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model_profile.h"
#include "version_number.h"

namespace qv {

enum ExecMode : int32_t { kExecUnknown = 0, kExecBootloader = 1, kExecApplication = 2 };

enum DeviceStatus : int32_t {
  kStatusNoFirmware = 0,
  kStatusReady = 1,
  kStatusUpToDate = 2,
  kStatusUpdating = 3,
  kStatusUpdated = 4,
  kStatusErrors = 5,
  kStatusNotSupported = 6,
};

// Flash file identifier kinds (upper 16 bits) and the system file numbers.
inline constexpr int32_t kFileTypeApplication = 0x10000;
inline constexpr int32_t kFileTypeSystem = 0x20000;
inline constexpr int32_t kFileTypeOther = 0x30000;
inline constexpr int32_t kSystemFileCalibration = 0;
inline constexpr int32_t kSystemFileVersionInfo = 1;
inline constexpr int32_t kSystemFileBootloaderInfo = 2;

inline constexpr int32_t kItemTypeInteger = 1;
inline constexpr int32_t kItemTypeReal = 2;
inline constexpr int32_t kItemTypeText = 3;

// One flash directory entry as the inventory knows it.
struct FlashFileInfo {
  // Nested: the flash file system has its own item record of the same name.
  struct FlashItem {
    int32_t ItemID = 0;
    std::string Value;  // the data text as the flash object holds it (decimal for integers)
    int32_t Length = 0;
    int32_t ItemType = 0;
  };

  int32_t FileType = 0;
  int32_t FileNumber = 0;
  std::string Name;
  std::string Title;
  int32_t Length = -1;
  std::string DateText;
  int32_t Status = 0;
  int32_t Offset = -1;
  std::vector<FlashItem> Items;
  bool Matched = false;
};

// The flash object itself is held by the device beside this record.
struct UnitInfo {
  int32_t ExecMode = kExecUnknown;
  bool CalibrationSaved = false;
  std::optional<size_t> CalibrationHash;  // of the calibration the backup was taken from
  // The unit's calibration in its text form on disk, as read back after the last rewrite; empty
  // until an upgrade got that far.
  std::string CalibrationReadBack;
  std::string IDCode;
  std::string SerialNumber;
  std::string UnitID;
  VersionNumber SoftwareVersion;
  int32_t ApplicationNumber = 0;
  VersionNumber HALVersion;
  VersionNumber FFSVersion;
  std::vector<FlashFileInfo> FlashFiles;
  int32_t ImageNumber = -1;
  std::string VersionDisplay;
  std::string ReleaseType;
  int32_t DeviceStatus = kStatusNoFirmware;
  std::vector<std::string> Warnings;
  std::vector<std::string> Errors;
};

// "Release 12 beta (1.02A)": how a firmware version is named in status texts.
std::string FirmwareDescription(int32_t imageNumber, const std::string& releaseType,
                                const std::string& versionDisplay);
// The propDeviceStatus message; firmwareDescription is empty when no firmware is selected.
std::string StatusMessage(int32_t status, const ModelProfile& profile,
                          const std::string& firmwareDescription);
// The "Device Status" value of the general unit information.
std::string StatusInfoValue(int32_t status);
std::string CurrentVersionsText(const UnitInfo& info);
std::string FirmwareVersionInfoValue(const UnitInfo& info);
// Five label/value rows: serial number, unit ID, bootloader, firmware, status.
void GeneralUnitInfo(const UnitInfo& info, std::vector<std::string>& labels,
                     std::vector<std::string>& values);

}  // namespace qv
