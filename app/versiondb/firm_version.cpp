#include "firm_version.h"

#include "folder_files.h"
#include "text.h"

namespace qv {

namespace {

// Fills each record's state from the file on disk; every file is examined, only the first failure
// writes corruption.
bool ExamineSetupFiles(const std::string& folder,
                       std::vector<clsFirmVersion::SetupFileRecord>& files,
                       std::string& corruption) {
  corruption.clear();
  bool healthy = true;
  auto fail = [&](clsFirmVersion::SetupFileRecord& r, const char* what,
                  const std::string& message) {
    r.IsCorrupt = true;
    r.Corruption = what;
    if (corruption.empty()) corruption = message;
    healthy = false;
  };
  for (clsFirmVersion::SetupFileRecord& r : files) {
    r.IsCorrupt = false;
    r.Corruption.clear();
    r.FileDate = {};
    // A name that leads out of the folder is never taken from disk.
    const FileInfo file =
        IsPathLikeName(r.FileName) ? FileInfo() : FindFileInFolder(folder, r.FileName);
    if (!file.isFile) {
      fail(r, "File is missing!", "Required setup file " + r.FileName + " is missing!");
      continue;
    }
    if (file.size != static_cast<uintmax_t>(static_cast<int64_t>(r.Size))) {
      fail(r, "File has incorrect length!",
           "Setup file " + r.FileName + " is corrupt! It should be " + std::to_string(r.Size) +
               " bytes long but is actually " + std::to_string(file.size) + " bytes long!");
    }
    r.FileDate = std::chrono::time_point_cast<clsFirmVersion::FileTime::duration>(file.modified);
  }
  return healthy;
}

}  // namespace

void clsFirmVersion::A_MarkAsCorrupt(const std::string& reason) {
  corrupt_ = true;
  corruptionMessage_ = reason;
}

std::string clsFirmVersion::A_GetSetupFileInfo(int32_t index, int32_t& size,
                                               FileTime& fileDate) const {
  if (index < 1 || index > prop_NumSetupFiles()) return {};
  const SetupFileRecord& r = files_[index - 1];
  size = r.Size;
  fileDate = r.FileDate;
  return r.FileName;
}

bool clsFirmVersion::A_IsSetupFileCorrupt(int32_t index, std::string& corruption) const {
  if (index < 1 || index > prop_NumSetupFiles()) return true;
  corruption = files_[index - 1].Corruption;
  return files_[index - 1].IsCorrupt;
}

bool clsFirmVersion::A_LoadVersionFromPath(const std::string& path,
                                           const std::string& releaseType) {
  *this = clsFirmVersion();
  path_ = path;
  releaseType_ = releaseType;
  std::string message;
  // The exact name first; the folder is searched for another letter case only when that fails,
  // so that a version is examined once.
  const std::string exact = JoinPath(path, "setup.dat");
  setupDat_ = clsSetupDat().AReadFile(exact, message);
  if (const std::string other = setupDat_ ? exact : FindInFolder(path, "setup.dat");
      other != exact) {
    setupDat_ = clsSetupDat().AReadFile(other, message);
  }
  if (!message.empty()) A_MarkAsCorrupt("Error reading setup.dat file - " + message);
  if (!setupDat_) return false;
  setupDat_->AGetDeviceSectionInfo(deviceType_, idCode_, idDisplayName_, imageNumber_,
                                   versionDisplayName_);
  files_.reserve(static_cast<size_t>(setupDat_->propNumSetupFiles()));
  for (int32_t i = 1; i <= setupDat_->propNumSetupFiles(); ++i) {
    SetupFileRecord r;
    r.FileName = setupDat_->AGetSetupFileInfo(i, r.Size);
    files_.push_back(std::move(r));
  }
  if (corrupt_) return false;
  corrupt_ = !ExamineSetupFiles(path_, files_, corruptionMessage_);
  return true;
}

bool clsFirmVersion::A_AreSetupFilesHealthy(std::string& corruption) const {
  // Devices updated in parallel check the version they share: the check works on its own copy of
  // the records so that the shared one stays as loaded.
  std::vector<SetupFileRecord> files = files_;
  return ExamineSetupFiles(path_, files, corruption);
}

}  // namespace qv
