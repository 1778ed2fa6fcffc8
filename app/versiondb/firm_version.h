// One firmware version as it lies on disk: a folder with a setup.dat and the files it lists,
// with a health flag and the first reason found when something is wrong.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "setup_dat.h"

namespace qv {

class clsFirmVersion {
 public:
  using FileTime = std::chrono::system_clock::time_point;

  int32_t prop_DeviceType() const { return deviceType_; }
  const std::string& prop_IDCode() const;
  const std::string& prop_IDDisplayName() const;
  int32_t prop_ImageNumber() const { return imageNumber_; }
  const std::string& prop_ReleaseType() const { return releaseType_; }
  const std::string& prop_VersionDisplayName() const;
  bool prop_IsHealthy() const { return !corrupt_; }
  const std::string& prop_CorruptionMessage() const { return corruptionMessage_; }
  const std::string& prop_Path() const { return path_; }
  std::string prop_Notes() const { return setupDat_ ? setupDat_->Notes() : std::string(); }
  const std::shared_ptr<clsSetupDat>& prop_SetupDat() const { return setupDat_; }
  // The description as format 1 (boot file, applications, scripts, finalization); none when no
  // setup.dat was read.
  const clsSetupDat1* prop_SetupDat1() const {
    return dynamic_cast<const clsSetupDat1*>(setupDat_.get());
  }
  void A_MarkAsCorrupt(const std::string& reason);
  int32_t prop_NumSetupFiles() const { return static_cast<int32_t>(files_.size()); }
  // Index from 1; "" out of range with the outputs untouched.
  std::string A_GetSetupFileInfo(int32_t index, int32_t& size, FileTime& fileDate) const;
  // Index from 1; out of range gives True with corruption untouched.
  bool A_IsSetupFileCorrupt(int32_t index, std::string& corruption) const;
  bool A_LoadVersionFromPath(const std::string& path, const std::string& releaseType);
  // Examines every listed file on disk again and returns the result without changing this record;
  // only the first failure writes corruption.
  bool A_AreSetupFilesHealthy(std::string& corruption) const;

 private:
  // What the last examination found of one listed file; its name and size are the setup.dat's.
  enum class FileFault : uint8_t { None, Missing, WrongLength };
  struct FileState {
    FileTime FileDate{};
    FileFault Fault = FileFault::None;
  };

  // Examines every listed file on disk; states, when given, receives each one's state.
  bool examineFiles(std::vector<FileState>* states, std::string& corruption) const;

  // The texts of the description are held once, by the setup.dat record.
  std::string path_;
  std::shared_ptr<clsSetupDat> setupDat_;
  int32_t deviceType_ = 0;
  int32_t imageNumber_ = -1;
  bool corrupt_ = false;
  std::string releaseType_;
  std::string corruptionMessage_;
  std::vector<FileState> files_;
};

}  // namespace qv
