// The flash inventory, the calibration backup and the check of the unit against a firmware.
#include <filesystem>

#include "answer_parse.h"
#include "com_generic.h"
#include "device_common.h"
#include "device_types.h"
#include "firm_version.h"
#include "number.h"
#include "qvxxxx_flash2.h"
#include "text.h"

namespace qv {

namespace {

constexpr int32_t kHeaderReadBytes = 1000;
constexpr int32_t kFlashProtocolMajor = 2;
constexpr int32_t kItemTitle = 0;
constexpr int32_t kItemName = 1;
constexpr int32_t kItemDate = 2;
constexpr int32_t kItemImageNumber = 3;
constexpr int32_t kItemVersionDisplay = 4;
constexpr int32_t kItemReleaseType = 5;

using UnitItem = FlashFileInfo::FlashItem;

const UnitItem* FindItem(const FlashFileInfo& file, int32_t id, int32_t type) {
  for (const auto& item : file.Items) {
    if (item.ItemID == id && item.ItemType == type) return &item;
  }
  return nullptr;
}

std::string ItemText(const FlashFileInfo& file, int32_t id) {
  const UnitItem* item = FindItem(file, id, kItemTypeText);
  return item ? item->Value : std::string();
}

// Marks the first unmatched entry that fits; false when there is none.
template <typename Fits>
bool MatchFirst(std::vector<FlashFileInfo>& files, Fits fits) {
  for (auto& f : files) {
    if (!f.Matched && fits(f)) {
      f.Matched = true;
      return true;
    }
  }
  return false;
}

// Texts of types 2 and 3 are stored cut to 64 characters, so compare what flash can hold.
bool SameStoredText(const std::string& onUnit, const std::string& inPackage) {
  constexpr size_t kStoredTextMax = 64;
  auto stored = [](std::string s) {
    if (s.size() > kStoredTextMax) s.resize(kStoredTextMax);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  };
  return EqualsNoCase(stored(onUnit), stored(inPackage));
}

}  // namespace

std::unique_ptr<cls_QVxxxxFlash> clsQVDeviceCommon::NewFlashObject() {
  return std::make_unique<cls_QVxxxxFlash2>();
}

bool clsQVDeviceCommon::LinkFlash(std::string& error) {
  if (flash_) flash_->Unlink();
  flash_.reset();
  if (info_.FFSVersion.Major != kFlashProtocolMajor) {
    error = "Flash File System Version " + std::to_string(info_.FFSVersion.Major) + "." +
            std::to_string(info_.FFSVersion.Minor) + " is not supported";
    return false;
  }
  return LinkFlashVersion2(error);
}

bool clsQVDeviceCommon::LinkFlashVersion2(std::string& error) {
  flash_ = NewFlashObject();
  std::string reason;
  if (!flash_->LinkToDevice(*com_, reason)) {
    error = "Unable to initialize flash module communications: " + reason;
    return false;
  }
  return true;
}

bool clsQVDeviceCommon::ReadFlashDirectory(std::string& error) {
  if (!flash_) {
    error = "Flash file class not initialized";
    return false;
  }
  int32_t count = 0;
  std::string reason;
  if (!flash_->ReadDirectory(count, reason)) {
    error = "Cannot read flash files - " + reason;
    return false;
  }
  info_.FlashFiles.assign(static_cast<size_t>(count), FlashFileInfo{});
  for (int32_t i = 0; i < count; ++i) {
    FlashFileInfo& file = info_.FlashFiles[static_cast<size_t>(i)];
    int32_t status = 0, type = 0, number = 0, offset = 0, length = 0, items = 0;
    if (!flash_->GetFileInfo(i, status, type, number, offset, length) ||
        !flash_->ReadFileFromFlash(type, number, items, reason, kHeaderReadBytes)) {
      file.Status = 0;
      continue;
    }
    file.Status = status;
    file.FileType = type;
    file.FileNumber = number;
    file.Offset = offset;
    file.Length = length;
    for (int32_t k = 0; k < items; ++k) {
      UnitItem item;
      int32_t itemStatus = 0;
      if (!flash_->GetFileItem(k, item.ItemID, item.Length, item.ItemType, item.Value, itemStatus,
                               reason) ||
          itemStatus == 0) {
        continue;
      }
      file.Items.push_back(std::move(item));
    }
    if (type == kFileTypeApplication || type == kFileTypeOther) {
      file.Title = ItemText(file, kItemTitle);
      file.Name = ItemText(file, kItemName);
      file.DateText = ItemText(file, kItemDate);
    } else if (type == kFileTypeSystem && number == kSystemFileCalibration) {
      file.Title = "Unit Parameter Data File";
    } else if (type == kFileTypeSystem && number == kSystemFileVersionInfo) {
      file.Title = ItemText(file, kItemTitle);
      file.DateText = ItemText(file, kItemDate);
    }
  }
  return true;
}

bool clsQVDeviceCommon::DetermineFlashVersion() {
  for (const auto& file : info_.FlashFiles) {
    if (file.FileType != kFileTypeSystem || file.FileNumber != kSystemFileVersionInfo) continue;
    if (const UnitItem* image = FindItem(file, kItemImageNumber, kItemTypeInteger)) {
      info_.ImageNumber = LeadingInt32(image->Value);
    }
    if (const UnitItem* display = FindItem(file, kItemVersionDisplay, kItemTypeText)) {
      info_.VersionDisplay = display->Value;
    }
    if (const UnitItem* release = FindItem(file, kItemReleaseType, kItemTypeText)) {
      info_.ReleaseType = release->Value;
    }
    break;
  }
  if (info_.ImageNumber > 0) return true;
  for (const auto& file : info_.FlashFiles) {
    if (file.FileType != kFileTypeApplication) continue;
    if (!info_.VersionDisplay.empty()) info_.VersionDisplay += ' ';
    info_.VersionDisplay += VersionFromAppFileName(file.Name, profile_.appFilePrefix);
  }
  return true;
}

bool clsQVDeviceCommon::BackupCalibration(std::string& error) {
  if (!flash_) {
    error = "Flash file class not initialized";
    return false;
  }
  // The unit ID becomes a file name: only a well-formed one may.
  if (!IsValidUnitID(info_.UnitID)) {
    error = "Cannot backup UDP without reading the UnitID first!";
    return false;
  }
  int32_t count = 0, items = 0;
  std::string reason;
  if (!flash_->ReadDirectory(count, reason)) {
    error = "Cannot read flash files - " + reason;
    return false;
  }
  if (!flash_->ReadFileFromFlash(kFileTypeSystem, kSystemFileCalibration, items, reason, 0)) {
    error = "Cannot load UPD file from flash = " + reason;
    return false;
  }
  // The backup may be the only copy of the calibration: the old one is replaced only by a
  // complete new one.
  const std::string path = CalibrationBackupPath();
  const std::string aside = path + ".new";
  std::error_code ec;
  if (!flash_->CopyFileToDisk(aside, reason)) {
    std::filesystem::remove(aside, ec);
    error = "Cannot copy UDP to disk - " + reason;
    return false;
  }
  std::filesystem::rename(aside, path, ec);
  if (ec) {
    std::filesystem::remove(aside, ec);
    error = "Cannot copy UDP to disk - " + ec.message();
    return false;
  }
  info_.CalibrationSaved = true;
  return true;
}

bool clsQVDeviceCommon::ScriptIdentity(const std::string& path, int32_t& type, int32_t& number,
                                       std::string& error) {
  // Reading a disk file needs no link: a device identified in its bootloader has no flash object.
  std::unique_ptr<cls_QVxxxxFlash> reader;
  cls_QVxxxxFlash* flash = flash_.get();
  if (!flash) {
    reader = NewFlashObject();
    flash = reader.get();
  }
  return flash->LoadFileFromDisk(path, error, type, number);
}

bool clsQVDeviceCommon::AVerifyFirmware(std::string& errorMessage) {
  return CheckAgainstFirmware(false, errorMessage);
}

bool clsQVDeviceCommon::VerifyFlashContents(std::string& error) {
  return CheckAgainstFirmware(true, error);
}

bool clsQVDeviceCommon::CheckAgainstFirmware(bool afterUpgrade, std::string& error) {
  error.clear();
  if (!firmware_) {
    error = "No firmware is selected";
    return false;
  }
  const auto& setup = firmware_->prop_SetupDat();
  if (!setup) {
    error = "Unable to extract setup information from selected firmware version";
    return false;
  }
  if (afterUpgrade && !flash_) {
    error = "Flash module is not initialized";
    return false;
  }
  for (auto& f : info_.FlashFiles) f.Matched = false;

  std::vector<std::string> problems;
  if (info_.ImageNumber < 0) {
    problems.push_back("Unable to verify flash version - flash version hasn't been read");
  } else if (info_.ImageNumber == firmware_->prop_ImageNumber()) {
    if (info_.ReleaseType != firmware_->prop_ReleaseType()) {
      problems.push_back("Device firmware is release type '" + info_.ReleaseType +
                         "' but firmware version is release type '" +
                         firmware_->prop_ReleaseType() + "'");
    }
  } else {
    problems.push_back("Device version is release " + std::to_string(info_.ImageNumber) +
                       " but firmware is release " + std::to_string(firmware_->prop_ImageNumber()));
  }

  if (afterUpgrade || problems.empty()) {
    const clsSetupDat1* setup1 = firmware_->prop_SetupDat1();
    if (setup->propVersion() != 1 || !setup1) {
      error = "We do not support this version of setup.dat";
      return false;
    }
    auto& files = info_.FlashFiles;
    for (int32_t i = 1; i <= setup1->prop_NumAppFiles(); ++i) {
      int32_t number = 0;
      std::string title, name;
      setup1->AGetAppFileInfo(i, number, title, name);
      if (!MatchFirst(files, [&](const FlashFileInfo& f) {
            return f.FileType == kFileTypeApplication && f.FileNumber == number &&
                   SameStoredText(f.Title, title) && SameStoredText(f.Name, name);
          })) {
        problems.push_back(name + " is missing.");
      }
    }
    for (int32_t i = 1; i <= setup1->prop_NumScripts(); ++i) {
      const std::string name = setup1->prop_ScriptFileName(i);
      int32_t type = 0, number = 0;
      std::string reason;
      if (!ScriptIdentity(JoinPath(firmware_->prop_Path(), name), type, number, reason)) {
        error = "Unable to load " + name + " for verification - " + reason;
        return false;
      }
      if (!MatchFirst(files, [&](const FlashFileInfo& f) {
            return f.FileType == type && f.FileNumber == number;
          })) {
        problems.push_back(name + " is missing");
      }
    }
    auto systemFile = [](int32_t number) {
      return [number](const FlashFileInfo& f) {
        return f.FileType == kFileTypeSystem && f.FileNumber == number;
      };
    };
    if (!MatchFirst(files, systemFile(kSystemFileCalibration))) {
      problems.push_back("Calibration Information is missing");
    }
    if (!MatchFirst(files, systemFile(kSystemFileVersionInfo))) {
      problems.push_back("Flash Version Information is missing");
    }
  }

  for (size_t i = 0; i < problems.size(); ++i) {
    if (i) error += kCrLf;
    error += problems[i];
  }
  return problems.empty();
}

}  // namespace qv
