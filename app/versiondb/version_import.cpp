// Import of a firmware archive into the version database.
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "app_folders.h"
#include "archive.h"
#include "device_types.h"
#include "folder_files.h"
#include "setup_dat.h"
#include "text.h"
#include "version_db.h"

namespace fs = std::filesystem;

namespace qv {
namespace {

const std::string kPrefix = "Error importing firmware archive: ";

// What the archive's file name tells the import. Only the extension and release type are kept;
// model, ID code and image number are taken later from the extracted setup.dat record.
struct ArchiveName {
  bool valid = false;
  std::string extension;
  std::string releaseType;
};

// Cuts the path at the last backslash, then at the last slash; when neither is found, npos + 1
// wraps to 0 and the whole string stays. "/in/a_b_12_Beta.zip" gives extension "zip", parts a, b,
// 12, Beta and release type "Beta"; it is valid only if "a" is a known model.
ArchiveName ParseArchiveName(const std::string& pathAndFileName) {
  std::string bare = pathAndFileName.substr(pathAndFileName.find_last_of('\\') + 1);
  bare = bare.substr(bare.find_last_of('/') + 1);
  const size_t dot = bare.find_last_of('.');
  ArchiveName name;
  name.extension = dot == std::string::npos ? "" : bare.substr(dot + 1);
  const auto parts = Split(bare.substr(0, dot), "_");
  name.valid =
      parts.size() >= 3 && DeviceTypeFromName(parts[0]) != kDeviceUnknown && !parts[1].empty() &&
      std::all_of(parts[2].begin(), parts[2].end(), [](char c) { return c >= '0' && c <= '9'; });
  if (parts.size() > 3) name.releaseType = parts[3];
  return name;
}

// The import's own folder inside the decompress folder, so that it holds only what this import
// extracted. Whatever earlier uses left there goes first (hidden files and folders too: the
// folder is ours); the import's folder goes with everything in it when the import ends.
class WorkingFolder {
 public:
  explicit WorkingFolder(const std::string& decompress) {
    std::error_code ec;
    fs::create_directories(decompress, ec);
    for (const auto& entry : fs::directory_iterator(decompress, ec)) {
      std::error_code ignored;
      fs::remove_all(entry.path(), ignored);
    }
    // mkdtemp overwrites the six X's in path_ itself, so path() returns the real name afterwards.
    // The unique name also keeps apart anything the loop above failed to remove.
    path_ = JoinPath(decompress, "import-XXXXXX");
    // When it cannot be made, extraction fails with the system's reason.
    created_ = ::mkdtemp(path_.data()) != nullptr;
  }
  ~WorkingFolder() {
    std::error_code ec;
    if (created_) fs::remove_all(path_, ec);
  }
  // A copy would remove the folder in its destructor while the other object still used it.
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  // Keeps the destructor from removing a path that this object did not create.
  bool created_ = false;
};

// Each file may be extracted up to this much longer than setup.dat lists it, so that the health
// check, not the extraction, names a wrong length; the archive's total stays bounded as well.
constexpr uint64_t kEntrySlackBytes = 1u << 20;

// Extracts setup.dat, then only the files it lists, each within its bound.
bool ExtractVersion(const std::string& archive, const std::string& folder, std::string& errorMsg) {
  // The first pass takes setup.dat alone, bounded by a fixed size, because the bounds for the
  // other files are known only once it has been read.
  ArchiveLimits setupOnly;
  setupOnly.entrySizes = {{"setup.dat", kMaxSetupDatBytes}};
  std::string wanted = "setup.dat";
  if (!A_ReadArchive(archive, folder, wanted, errorMsg, false, setupOnly)) return false;
  std::string readError;
  const auto described = clsSetupDat().AReadFile(FindInFolder(folder, "setup.dat"), readError);
  if (!described || described->propNumSetupFiles() == 0) return true;  // the load reports it
  ArchiveLimits files;
  wanted.clear();
  for (int32_t i = 1; i <= described->propNumSetupFiles(); ++i) {
    int32_t size = 0;
    const std::string name = described->AGetSetupFileInfo(i, size);
    // A listed size of 1000 allows 1049576 bytes. A negative size counts as 0 before the cast,
    // since it would otherwise turn into a huge unsigned bound.
    files.entrySizes.emplace_back(name,
                                  static_cast<uint64_t>(std::max(size, 0)) + kEntrySlackBytes);
    if (!wanted.empty()) wanted += kCrLf;
    wanted += name;
  }
  return A_ReadArchive(archive, folder, wanted, errorMsg, false, files);
}

bool CopyInto(const std::string& from, const std::string& toFolder, const std::string& name,
              std::string& failure) {
  std::error_code ec;
  // Overwriting lets a name that setup.dat lists twice be copied twice without an error.
  fs::copy_file(FindInFolder(from, name), JoinPath(toFolder, name),
                fs::copy_options::overwrite_existing, ec);
  if (ec) failure = "Error copying file " + name + " - " + ec.message();
  return !ec;
}

}  // namespace

// Finds the model's entry or appends one, without making its folder on disk. The reference holds
// only until devices_ grows again, so the caller must not add another model while using it.
clsVersionDB::DeviceFolderEntry& clsVersionDB::deviceEntryFor(int32_t deviceType) {
  for (auto& device : devices_) {
    if (device.deviceType == deviceType) return device;
  }
  devices_.push_back({deviceType, FindInFolder(rootPath_, DeviceTypeName(deviceType)), {}});
  return devices_.back();
}

// ID codes are compared exactly, and an existing entry keeps its display name. A new entry goes to
// the end of the list; the next load puts it in name order.
clsVersionDB::IDEntry& clsVersionDB::idEntryFor(DeviceFolderEntry& device,
                                                const clsFirmVersion& version) {
  for (auto& id : device.ids) {
    if (id.idCode == version.prop_IDCode()) return id;
  }
  device.ids.push_back({version.prop_IDCode(),
                        version.prop_IDDisplayName(),
                        JoinPath(device.path, version.prop_IDCode()),
                        {}});
  return device.ids.back();
}

bool clsVersionDB::A_ImportVersionFromFile(const std::string& pathAndFileName,
                                           std::string& failure) {
  failure.clear();
  const ArchiveName name = ParseArchiveName(pathAndFileName);
  if (!name.valid) {
    failure = kPrefix + "Incorrect file name format!";
    return false;
  }
  if (!EqualsNoCase(name.extension, "zip")) {
    failure =
        kPrefix + "File extension " + name.extension + " is not supported by this application";
    return false;
  }

  // Made only after the name checks, so a rejected name leaves the decompress folder untouched. It
  // must outlive the copying below, which reads from it.
  const WorkingFolder work(GetAppFolder(AppFolderDecompress));
  const std::string unableToList =
      kPrefix + "Unable to list contents of archive " + pathAndFileName + ":";
  std::string entries, message;
  if (!A_ReadArchive(pathAndFileName, work.path(), entries, message, true)) {
    failure = unableToList + message;
    return false;
  }
  if (entries.empty()) {
    failure = "Archive " + pathAndFileName + " is empty or corrupt! Zero files found in archive";
    return false;
  }
  if (!ExtractVersion(pathAndFileName, work.path(), message)) {
    failure = unableToList + message;
    return false;
  }
  // This record checks the extracted files before the tree or the database folder is touched, and
  // supplies the model, ID code and image number that decide where the version goes.
  clsFirmVersion staged;
  if (!staged.A_LoadVersionFromPath(work.path(), name.releaseType) || !staged.prop_IsHealthy()) {
    failure = kPrefix + staged.prop_CorruptionMessage();
    return false;
  }

  // Both counts are taken before the call that may add an entry, so that a new model or ID is
  // noticed even when the import fails later.
  const size_t treeSize = devices_.size();
  DeviceFolderEntry& device = deviceEntryFor(staged.prop_DeviceType());
  const size_t idCount = device.ids.size();
  std::error_code ec;
  fs::create_directories(device.path, ec);
  IDEntry& id = idEntryFor(device, staged);
  fs::create_directories(id.path, ec);
  bool treeChanged = devices_.size() != treeSize || device.ids.size() != idCount;
  // Exits from here on go through finish, so observers hear of a changed tree on failure too.
  // treeChanged is captured by reference, so its later change counts.
  auto finish = [&](bool ok) {
    if (treeChanged) DatabaseChanged();
    return ok;
  };

  auto found = std::find_if(id.versions.begin(), id.versions.end(), [&](const VersionEntry& e) {
    return e.imageNumber == staged.prop_ImageNumber() &&
           EqualsNoCase(e.releaseType, staged.prop_ReleaseType());
  });
  // Image 12 gives "12", or "12 Beta" with a release type. A version already in the tree keeps its
  // folder's present name instead, even if it is spelled differently, such as "012 beta".
  std::string folderName = std::to_string(staged.prop_ImageNumber());
  if (!staged.prop_ReleaseType().empty()) folderName += " " + staged.prop_ReleaseType();
  const std::string target = found != id.versions.end() ? JoinPath(id.path, found->name)
                                                        : FindInFolder(id.path, folderName);

  // Copy aside first: the version in place is replaced only when every copy succeeded.
  const std::string staging = JoinPath(id.path, ".staging-" + folderName);
  fs::remove_all(staging, ec);
  fs::create_directory(staging, ec);
  if (ec) {
    failure = "Error copying file setup.dat - " + ec.message();
    return finish(false);
  }
  struct StagingRemover {
    std::string path;
    ~StagingRemover() {
      std::error_code e;
      fs::remove_all(path, e);
    }
  } removeStaging{staging};
  if (!CopyInto(work.path(), staging, "setup.dat", failure)) return finish(false);
  for (int32_t i = 1; i <= staged.prop_NumSetupFiles(); ++i) {
    int32_t size = 0;
    clsFirmVersion::FileTime date;
    if (!CopyInto(work.path(), staging, staged.A_GetSetupFileInfo(i, size, date), failure)) {
      return finish(false);
    }
  }

  if (found == id.versions.end()) {
    id.versions.push_back({});
    // push_back may move the entries, so found is set anew.
    found = id.versions.end() - 1;
  } else if (found->version) {
    OnFirmwareDelete(found->version);
    found->version.reset();
  }
  // Set before the files move: the entry has lost its old record by now, and a failure below
  // leaves it without one, which the searches skip.
  treeChanged = true;
  found->imageNumber = staged.prop_ImageNumber();
  found->releaseType = staged.prop_ReleaseType();
  found->name = BareName(target);
  found->wrongFolder = false;
  fs::create_directories(target, ec);
  DeleteFilesInFolder(target);
  // The names are collected first because renaming files out of a folder while iterating over it
  // may upset the listing.
  std::vector<std::string> stagedFiles;
  for (const auto& file : fs::directory_iterator(staging, ec)) {
    stagedFiles.push_back(file.path().filename().string());
  }
  for (const std::string& fileName : stagedFiles) {
    fs::rename(JoinPath(staging, fileName), JoinPath(target, fileName), ec);
    if (ec) {
      failure = "Error copying file " + fileName + " - " + ec.message();
      DeleteFilesInFolder(target);
      return finish(false);
    }
  }

  // Loaded again from the target because the staged record describes the working folder, which is
  // gone when the import returns. The entry gets the record only if the moved files prove healthy.
  auto version = std::make_shared<clsFirmVersion>();
  if (!version->A_LoadVersionFromPath(target, staged.prop_ReleaseType()) ||
      !version->prop_IsHealthy()) {
    DeleteFilesInFolder(target);
    failure = version->prop_CorruptionMessage();
    return finish(false);
  }
  found->version = std::move(version);
  return finish(true);
}

}  // namespace qv
