// The flash inventory of a unit and the backup of its calibration.
#include <filesystem>

#include "answer_parse.h"
#include "com_generic.h"
#include "device_common.h"
#include "device_types.h"
#include "file_read.h"
#include "number.h"
#include "qvxxxx_flash2.h"
#include "text.h"

namespace qv {

namespace {

// Read size for listing the directory, where the descriptive items of a file are wanted;
// BackupCalibration passes 0 in the same place.
constexpr int32_t kHeaderReadBytes = 1000;
constexpr int32_t kFlashProtocolMajor = 2;
constexpr int32_t kItemTitle = 0;
constexpr int32_t kItemName = 1;
constexpr int32_t kItemDate = 2;
constexpr int32_t kItemImageNumber = 3;
constexpr int32_t kItemVersionDisplay = 4;
constexpr int32_t kItemReleaseType = 5;

using UnitItem = FlashFileInfo::FlashItem;

// ID and type must both match, and the first match wins. The pointer leads into file.Items and is
// good only until that vector changes.
const UnitItem* FindItem(const FlashFileInfo& file, int32_t id, int32_t type) {
  for (const auto& item : file.Items) {
    if (item.ItemID == id && item.ItemType == type) return &item;
  }
  return nullptr;
}

// A missing item and an empty one both come back as an empty string.
std::string ItemText(const FlashFileInfo& file, int32_t id) {
  const UnitItem* item = FindItem(file, id, kItemTypeText);
  return item ? item->Value : std::string();
}

// Whether two backup files hold the same text; an unreadable one differs.
bool SameText(const std::string& path, const std::string& other) {
  // 1 << 20 is 1,048,576 bytes, the limit handed over for each file. Counting an unreadable file
  // as different is the careful choice: BackupCalibration then keeps the old backup aside.
  constexpr uint64_t kMaxBackupBytes = 1 << 20;
  std::string a, b, description;
  return ReadRegularFile(path, kMaxBackupBytes, a, description) == FileReadFault::None &&
         ReadRegularFile(other, kMaxBackupBytes, b, description) == FileReadFault::None && a == b;
}

}  // namespace

std::unique_ptr<cls_QVxxxxFlash> clsQVDeviceCommon::NewFlashObject() {
  return std::make_unique<cls_QVxxxxFlash2>();
}

// Needs the FFSVersion that ReadProductInfo reads. The old link is dropped before the version is
// checked, so after a refusal flash_ is null, which ReadFlashDirectory and BackupCalibration test
// for. Only the major number decides: 2.7 is accepted, 1.5 is refused with both numbers in the
// message.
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
  // A failed link leaves the new object in flash_, so the return value tells whether the link
  // stands, not the pointer.
  if (!flash_->LinkToDevice(*com_, reason)) {
    error = "Unable to initialize flash module communications: " + reason;
    return false;
  }
  return true;
}

// Replaces the whole list in info_.FlashFiles. Trouble with a single file or item does not fail
// the read; only a missing flash object or an unreadable directory does.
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
  // One blank entry per directory position: list index and directory index stay equal, even where
  // GetFileInfo fails and the entry remains blank.
  info_.FlashFiles.assign(static_cast<size_t>(count), FlashFileInfo{});
  for (int32_t i = 0; i < count; ++i) {
    FlashFileInfo& file = info_.FlashFiles[static_cast<size_t>(i)];
    int32_t status = 0, type = 0, number = 0, offset = 0, length = 0, items = 0;
    if (!flash_->GetFileInfo(i, status, type, number, offset, length)) continue;
    // An entry whose header cannot be read is still listed under its identity.
    file.FileType = type;
    file.FileNumber = number;
    file.Offset = offset;
    file.Length = length;
    if (!flash_->ReadFileFromFlash(type, number, items, reason, kHeaderReadBytes)) continue;
    // Set after the header read, so an entry whose header failed keeps its default status, with no
    // items and no title.
    file.Status = status;
    // Items that cannot be read or have status 0 are left out, so the position in file.Items is
    // not the item's index in flash. Look items up with FindItem.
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

// Works from info_.FlashFiles alone and sends nothing to the unit, so the directory must have been
// read again after a change. The version information file is preferred; the names of the
// application files are the fallback.
bool clsQVDeviceCommon::DetermineFlashVersion() {
  // After a rewrite the record still holds the version read before it: only this read counts.
  info_.ImageNumber = -1;
  info_.VersionDisplay.clear();
  info_.ReleaseType.clear();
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
    // The first version information file decides, even when it lacks some of the three items.
    break;
  }
  // Both -1 (no such item) and an image number of 0 lead to the fallback.
  if (info_.ImageNumber > 0) return true;
  for (const auto& file : info_.FlashFiles) {
    if (file.FileType != kFileTypeApplication) continue;
    // Versions are joined with a space: two application files giving x and y show as "x y", placed
    // after any display text already found.
    if (!info_.VersionDisplay.empty()) info_.VersionDisplay += ' ';
    info_.VersionDisplay += VersionFromAppFileName(file.Name, profile_.appFilePrefix);
  }
  return true;
}

// Works in the order read, copy aside, compare, swap, so the existing backup is not touched until
// the new one is complete on disk. It needs a linked flash_ and a unit ID.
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
  // CopyFileToDisk and CurrentFile below name no file: they work on the one read here, so no other
  // flash file may be read in between.
  if (!flash_->ReadFileFromFlash(kFileTypeSystem, kSystemFileCalibration, items, reason, 0)) {
    error = "Cannot load UPD file from flash = " + reason;
    return false;
  }
  // The backup may be the only copy of the calibration: the old one is replaced only by a
  // complete new one.
  const std::string path = CalibrationBackupPath();
  // The new copy lies in the same directory as the backup, so putting it in place is a mere
  // rename.
  const std::string aside = path + ".new";
  std::error_code ec;
  if (!flash_->CopyFileToDisk(aside, reason)) {
    // Removes what a failed copy may have left, with the existing backup still untouched.
    std::filesystem::remove(aside, ec);
    error = "Cannot copy UDP to disk - " + reason;
    return false;
  }
  // A calibration unlike the backup may be a damaged one (a store that failed): the earlier
  // backup, perhaps the only good copy, is kept aside rather than overwritten.
  if (std::filesystem::exists(path, ec) && !SameText(path, aside)) {
    // With backup P, the old file becomes P.prev and P.new then becomes P. A rename replaces its
    // target, so one earlier backup is kept, not a series.
    std::filesystem::rename(path, path + ".prev", ec);
  }
  // An error from the check or from moving the old backup aside is still in ec here and prevents
  // the new file from replacing it.
  if (!ec) std::filesystem::rename(aside, path, ec);
  if (ec) {
    std::filesystem::remove(aside, ec);
    error = "Cannot copy UDP to disk - " + ec.message();
    return false;
  }
  // Set after the last rename, so the flag is raised only once the backup is in place under its
  // final name.
  info_.CalibrationSaved = true;
  info_.CalibrationHash = CalibrationHash(flash_->CurrentFile().items);
  return true;
}

}  // namespace qv
