// The check that the unit holds, after the rewrite, exactly the calibration it was given.
#include <functional>

#include "device_common.h"
#include "flash_text_form.h"

namespace qv {

namespace {

// Items that are not live are dropped from both lists first, then the rest are compared pair by
// pair. Order counts: the same items in another order are reported as different.
bool SameItems(const std::vector<FlashItem>& written, const std::vector<FlashItem>& read) {
  auto live = [](const std::vector<FlashItem>& items) {
    std::vector<const FlashItem*> kept;
    for (const FlashItem& item : items)
      if (item.live) kept.push_back(&item);
    return kept;
  };
  const auto a = live(written), b = live(read);
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i]->id != b[i]->id || a[i]->type != b[i]->type || a[i]->data != b[i]->data) return false;
  }
  return true;
}

}  // namespace

// A live item with id 1, type 2 and data "ab" adds "1 2 2 ab" and a newline to the hashed text.
size_t CalibrationHash(const std::vector<FlashItem>& items) {
  // Lengths delimit the data, so no two item lists share a text.
  std::string text;
  for (const FlashItem& item : items) {
    if (!item.live) continue;
    text += std::to_string(item.id) + ' ' + std::to_string(item.type) + ' ' +
            std::to_string(item.data.size()) + ' ' + item.data + '\n';
  }
  // std::hash promises equal results only within one run of the program, so this value is for
  // comparing in memory, not for storing.
  return std::hash<std::string>{}(text);
}

bool clsQVDeviceCommon::CalibrationReadsBack(const FlashFileContents& written) {
  int32_t count = 0;
  std::string reason;
  if (!flash_->ReadFileFromFlash(kFileTypeSystem, kSystemFileCalibration, count, reason, 0)) {
    AddError("Unable to read the calibration back from the unit - " + reason);
    return false;
  }
  const FlashFileContents read = flash_->CurrentFile();
  // The text is recorded before the comparison, so the unit's record shows what was read even when
  // the check fails.
  info_.CalibrationReadBack = FormatTextForm(read.id, read.items);
  if (!SameItems(written.items, read.items)) {
    AddError("Calibration read back from the unit differs from the backup " +
             CalibrationBackupPath());
    return false;
  }
  return true;
}

}  // namespace qv
