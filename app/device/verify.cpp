// The check of a unit's flash inventory against a firmware version's package.
#include "device_common.h"
#include "firm_version.h"
#include "text.h"

namespace qv {

namespace {

// Marks the first unmatched entry that fits; false when there is none.
template <typename Fits>
bool MatchFirst(std::vector<FlashFileInfo>& files, Fits fits) {
  // A match uses the entry up. Two equal files in the package therefore need two entries on the
  // unit, and one entry cannot satisfy both.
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
    // A 70-character title in the package matches its first 64 characters on the unit. The cut
    // comes before the trimming because it can leave a space at the end, which is then dropped on
    // both sides.
    if (s.size() > kStoredTextMax) s.resize(kStoredTextMax);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  };
  return EqualsNoCase(stored(onUnit), stored(inPackage));
}

}  // namespace

// Gets a script's file type and number from the file itself, since the package lists only its
// name. The temporary reader must outlive the load, so it is declared outside the branch that
// creates it.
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

// Compares the release first and then the files. Conditions that make a comparison impossible
// return at once with one error, while differences are collected and reported together. The flash
// object is required only after an upgrade; before one, the inventory already read is enough.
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
  // The marks stay in the inventory between calls, so without this a second check would find its
  // entries used up.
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

  // Before an upgrade a different release already answers the question, and listing its files
  // would only add noise. After an upgrade the files are checked regardless, so the error shows
  // everything that went wrong.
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
      // Application files must agree in number, title and name; the scripts below are matched by
      // type and number alone.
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
      // An unreadable script ends the check, and its error replaces the differences found so far.
      if (!ScriptIdentity(PackageFilePath(name), type, number, reason)) {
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
    // The calibration and version files are looked for separately because neither loop above asks
    // for them by system number.
    if (!MatchFirst(files, systemFile(kSystemFileCalibration))) {
      problems.push_back("Calibration Information is missing");
    }
    if (!MatchFirst(files, systemFile(kSystemFileVersionInfo))) {
      problems.push_back("Flash Version Information is missing");
    }
  }

  for (size_t i = 0; i < problems.size(); ++i) {
    // The separator goes between problems only, so a single problem has no line break and none
    // leaves the error empty.
    if (i) error += kCrLf;
    error += problems[i];
  }
  return problems.empty();
}

}  // namespace qv
