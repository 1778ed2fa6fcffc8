/*
 * Takes the user's choices one at a time and derives what follows from each, up to the point where
 * Build tests the entries as a whole. The device type supplies the list of ID codes, the ID code
 * supplies a name and the next release number, and the added files supply the version display. The
 * boot choices, application rows and script rows are a second view of the setup files, made again
 * from them by one shared method. Refusals go to the user through the prompts and leave the
 * refused file out.
 */
#include "version_builder.h"

#include <algorithm>

#include "device_types.h"
#include "text.h"
#include "version_db.h"

namespace qv {

std::vector<std::string> clsVersionBuilder::DeviceTypeNames() {
  return {DeviceTypeName(kDeviceQV3310), DeviceTypeName(kDeviceQV4480),
          DeviceTypeName(kDeviceQV3360)};
}

void clsVersionBuilder::ChooseSetupDatVersion(const std::string& version) {
  setupDatVersion_ = version;
  // A version other than "Version 1" leaves the rows as they are; choosing "Version 1" again makes
  // them anew from the setup files.
  if (lowerGroupShown()) rebuildLowerGroup();
}

void clsVersionBuilder::ChooseDeviceType(const std::string& name) {
  deviceTypeName_ = name;
  deviceType_ = DeviceTypeFromName(name);
  // The old code belongs to the previous device's list, so it goes even when the same device is
  // chosen again.
  idCode_.clear();
  if (!knownDeviceType()) {
    idCodes_.clear();
    addFilesShown_ = false;
    return;
  }
  idCodes_ = SupportedIDCodes(deviceType_);
  // Application files were accepted for the previous model number, so the list starts empty; the
  // rebuild below then drops the rows made from it.
  setupFiles_.clear();
  addFilesShown_ = true;
  if (lowerGroupShown()) rebuildLowerGroup();
}

void clsVersionBuilder::ChooseIDCode(const std::string& code) {
  const bool listed = std::find(idCodes_.begin(), idCodes_.end(), code) != idCodes_.end();
  idCode_ = listed ? code : std::string();
  if (idCode_.empty()) return;
  idName_ = DefaultIDName(deviceType_, idCode_);
  // Without a default name or a database the release number stays as it was.
  if (idName_.empty() || !database_) return;
  const int32_t largest = database_->A_GetLargestImageNumberBySearch(deviceType_, idCode_);
  // A largest number of 4 proposes "5", and a negative result proposes "1". The sum is made in 64
  // bits because adding 1 to the largest int32_t would overflow.
  releaseNumber_ = largest < 0 ? "1" : std::to_string(int64_t{largest} + 1);
}

void clsVersionBuilder::ChooseBootFile(const std::string& name) {
  const bool listed =
      std::find(bootChoices_.begin(), bootChoices_.end(), name) != bootChoices_.end();
  bootFile_ = listed ? name : std::string();
}

bool clsVersionBuilder::hasSetupFile(const std::string& name) const {
  return std::any_of(setupFiles_.begin(), setupFiles_.end(),
                     [&](const BuilderSetupFile& f) { return EqualsNoCase(f.name, name); });
}

// Only application files can be refused here: their names must begin with the device's model
// number, in either case. The single flag changes the wording and adds the test for an unknown
// device.
std::string clsVersionBuilder::refusalOf(const std::string& name, bool single) const {
  if (KindOfSetupFile(name) != SetupFileKind::Application) return {};
  if (single && !knownDeviceType())
    return "Unknown device format - cannot determine correct .x format!";
  if (StartsWithNoCase(name, ModelNumber(deviceType_))) return {};
  return std::string(single ? "The application files " : "The application file ") + name +
         " cannot be added as it doesn't match the device type!";
}

void clsVersionBuilder::AddSetupFiles(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  auto add = [this](const std::string& path, const std::string& name) {
    setupFiles_.push_back({name, path, KindOfSetupFile(name)});
  };
  // A refused single file ends the call at once, so the version display and the rows stay
  // untouched. In a batch a refused file is skipped and the rest go on.
  if (paths.size() == 1) {
    const std::string name = BareName(paths[0]);
    if (EqualsNoCase(name, "setup.dat")) {
      prompts_.MsgBox("You cannot add setup.dat as it conflicts with the setup process!");
      return;
    }
    if (hasSetupFile(name)) {
      prompts_.MsgBox("The file " + name +
                          " cannot be added because this filename already exists in the setup!",
                      MsgButtons::OK, MsgIcon::None, "Duplicate File");
      return;
    }
    if (const std::string refusal = refusalOf(name, true); !refusal.empty()) {
      prompts_.MsgBox(refusal);
      return;
    }
    add(paths[0], name);
  } else {
    std::string duplicates;
    for (const std::string& path : paths) {
      const std::string name = BareName(path);
      if (EqualsNoCase(name, "setup.dat")) continue;
      // Each accepted file is in the list before the next is tested, so two files of one batch
      // with the same name in different folders also clash. Build copies them all into one folder,
      // where names must differ.
      if (hasSetupFile(name)) {
        duplicates += (duplicates.empty() ? "" : ",") + name;
        continue;
      }
      if (const std::string refusal = refusalOf(name, false); !refusal.empty()) {
        prompts_.MsgBox(refusal);
        continue;
      }
      add(path, name);
    }
    if (!duplicates.empty()) {
      prompts_.MsgBox("The file(s) " + duplicates +
                          " could not be added as matching file names already exist in the setup!",
                      MsgButtons::OK, MsgIcon::None, "Duplicates detected");
    }
  }
  if (knownDeviceType())
    deriveVersionDisplay();
  else
    prompts_.MsgBox("Unknown device!");
  // The rows are made from scratch, so edited titles, program numbers, store marks, the boot file
  // and the finalization text return to their starting state.
  if (lowerGroupShown()) rebuildLowerGroup();
}

void clsVersionBuilder::deriveVersionDisplay() {
  std::vector<std::string> appFiles;
  for (const auto& f : setupFiles_) {
    if (f.kind == SetupFileKind::Application) appFiles.push_back(f.name);
  }
  std::string display = VersionDisplayFromFiles(appFiles);
  // With no display to derive, the text already entered is kept.
  if (!display.empty()) versionDisplay_ = std::move(display);
}

void clsVersionBuilder::RemoveSetupFile(size_t index) {
  if (index >= setupFiles_.size()) return;
  // A copy, because the erase below destroys or overwrites the element that holds the name, and
  // the name is still needed to prune the other lists.
  const std::string name = setupFiles_[index].name;
  setupFiles_.erase(setupFiles_.begin() + static_cast<ptrdiff_t>(index));
  auto same = [&](const std::string& other) { return EqualsNoCase(other, name); };
  std::erase_if(bootChoices_, same);
  if (same(bootFile_)) bootFile_.clear();
  // Rows are removed singly instead of rebuilt, so the edits made to the remaining rows survive.
  std::erase_if(appRows_, [&](const BuilderAppRow& r) { return same(r.name); });
  std::erase_if(scriptRows_, [&](const BuilderScriptRow& r) { return same(r.name); });
}

void clsVersionBuilder::EditAppRow(size_t index, int32_t programNumber, const std::string& title) {
  if (index >= appRows_.size()) return;
  // Kept as text because Build compares program numbers as strings when it looks for duplicates.
  appRows_[index].programNumber = std::to_string(programNumber);
  appRows_[index].title = title;
}

void clsVersionBuilder::SetAppStored(size_t index, bool store) {
  if (index < appRows_.size()) appRows_[index].store = store;
}

void clsVersionBuilder::SetScriptStored(size_t index, bool store) {
  if (index < scriptRows_.size()) scriptRows_[index].store = store;
}

void clsVersionBuilder::LoadDefaultFinalization() {
  DefaultFinalization(deviceType_, finalization_);
}

void clsVersionBuilder::rebuildLowerGroup() {
  bootChoices_.clear();
  bootFile_.clear();
  appRows_.clear();
  scriptRows_.clear();
  for (const auto& f : setupFiles_) {
    if (f.kind == SetupFileKind::Application) {
      bootChoices_.push_back(f.name);
      const std::string number = DefaultProgramNumber(f.name);
      // The default title is looked up by the program number taken from the file name, and the row
      // starts out marked for storing.
      appRows_.push_back({f.name, number, DefaultAppTitle(deviceType_, number), true});
    } else if (f.kind == SetupFileKind::Script) {
      scriptRows_.push_back({f.name, true});
    }
  }
  defaultFinalizationShown_ = knownDeviceType();
  finalization_.clear();
}

}  // namespace qv
