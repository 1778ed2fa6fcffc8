/*
 * Loads a version folder's setup.dat and checks the listed files for presence and length.
 * A_LoadVersionFromPath fills the record, and examineFiles does the checking both for it and for
 * later rechecks. files_ runs parallel to the setup.dat's file list, with public indexes from 1
 * and vector indexes from 0. Its size is the file count the other methods rely on, so it is zero
 * until a setup.dat has been read.
 */
#include "firm_version.h"

#include "folder_files.h"
#include "text.h"

namespace qv {

namespace {

// The getters return references, so the empty answer needs an object that outlives the call.
const std::string kNoText;

}  // namespace

const std::string& clsFirmVersion::prop_IDCode() const {
  const clsSetupDat1* setup = prop_SetupDat1();
  return setup ? setup->prop_IDCode() : kNoText;
}

const std::string& clsFirmVersion::prop_IDDisplayName() const {
  const clsSetupDat1* setup = prop_SetupDat1();
  return setup ? setup->prop_IDDisplayName() : kNoText;
}

const std::string& clsFirmVersion::prop_VersionDisplayName() const {
  const clsSetupDat1* setup = prop_SetupDat1();
  return setup ? setup->prop_VersionDisplayName() : kNoText;
}

// Every file is examined; only the first failure writes corruption.
bool clsFirmVersion::examineFiles(std::vector<FileState>* states, std::string& corruption) const {
  corruption.clear();
  bool healthy = true;
  const int32_t count = prop_NumSetupFiles();
  for (int32_t i = 0; i < count; ++i) {
    int32_t size = 0;
    const std::string name = setupDat_->AGetSetupFileInfo(i + 1, size);
    FileState state;
    // A name that leads out of the folder is never taken from disk.
    const FileInfo file = IsPathLikeName(name) ? FileInfo() : FindFileInFolder(path_, name);
    if (!file.isFile) {
      state.Fault = FileFault::Missing;
      if (corruption.empty()) corruption = "Required setup file " + name + " is missing!";
    } else {
      // Widening through a signed type turns a negative listed size into a huge number: -1 becomes
      // 18446744073709551615, which no real file matches.
      if (file.size != static_cast<uintmax_t>(static_cast<int64_t>(size))) {
        state.Fault = FileFault::WrongLength;
        if (corruption.empty()) {
          corruption = "Setup file " + name + " is corrupt! It should be " + std::to_string(size) +
                       " bytes long but is actually " + std::to_string(file.size) + " bytes long!";
        }
      }
      // A file of the wrong length still gets its date; a missing one keeps the default.
      state.FileDate = std::chrono::time_point_cast<FileTime::duration>(file.modified);
    }
    healthy = healthy && state.Fault == FileFault::None;
    // The vector must already hold one element per listed file; nothing is appended here.
    if (states) (*states)[i] = state;
  }
  return healthy;
}

void clsFirmVersion::A_MarkAsCorrupt(const std::string& reason) {
  corrupt_ = true;
  corruptionMessage_ = reason;
}

std::string clsFirmVersion::A_GetSetupFileInfo(int32_t index, int32_t& size,
                                               FileTime& fileDate) const {
  if (index < 1 || index > prop_NumSetupFiles()) return {};
  std::string name = setupDat_->AGetSetupFileInfo(index, size);
  fileDate = files_[index - 1].FileDate;
  return name;
}

bool clsFirmVersion::A_IsSetupFileCorrupt(int32_t index, std::string& corruption) const {
  // An unknown index counts as corrupt, so a caller cannot take it for a good file.
  if (index < 1 || index > prop_NumSetupFiles()) return true;
  switch (files_[index - 1].Fault) {
    case FileFault::None:
      corruption.clear();
      return false;
    case FileFault::Missing:
      corruption = "File is missing!";
      return true;
    case FileFault::WrongLength:
      corruption = "File has incorrect length!";
      return true;
  }
  return true;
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
  // The second read is tried only when the search gives a different path; otherwise it would
  // repeat the same failure.
  if (const std::string other = setupDat_ ? exact : FindInFolder(path, "setup.dat");
      other != exact) {
    setupDat_ = clsSetupDat().AReadFile(other, message);
  }
  if (!message.empty()) A_MarkAsCorrupt("Error reading setup.dat file - " + message);
  if (!setupDat_) return false;
  std::string idCode, idName, versionName;
  // The three texts are dropped because the getters fetch them from the setup.dat record.
  setupDat_->AGetDeviceSectionInfo(deviceType_, idCode, idName, imageNumber_, versionName);
  // Must come before examineFiles, which takes its file count from this vector.
  files_.resize(static_cast<size_t>(setupDat_->propNumSetupFiles()));
  // A description that came with an error message is kept, but its files are not examined and the
  // load counts as failed.
  if (corrupt_) return false;
  // Missing or damaged files do not make the load fail: it returns true, and prop_IsHealthy tells
  // the difference.
  corrupt_ = !examineFiles(&files_, corruptionMessage_);
  return true;
}

bool clsFirmVersion::A_AreSetupFilesHealthy(std::string& corruption) const {
  // Devices updated in parallel check the version they share: the record stays as loaded.
  return examineFiles(nullptr, corruption);
}

}  // namespace qv
