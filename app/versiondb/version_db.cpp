#include "version_db.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <system_error>
#include <thread>

#include "app_folders.h"
#include "device_types.h"
#include "folder_files.h"
#include "number.h"
#include "text.h"

namespace fs = std::filesystem;

namespace qv {
namespace {

// The names of the folders in path, in name order so that every load builds the same tree; a
// link counts as what it leads to. An entry that cannot be examined is skipped. Read with the
// system's own calls: the folder listing names each entry's type, and most entries are
// version folders.
std::vector<std::string> SubFolders(const std::string& path) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return names;
  std::string entryPath = path + "/";
  const size_t folderLength = entryPath.size();
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    bool folder = entry->d_type == DT_DIR;
    if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
      entryPath.resize(folderLength);
      entryPath += name;
      struct stat st {};
      folder = ::stat(entryPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    if (folder) names.emplace_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The root must be a folder that can be examined.
bool CheckRoot(const std::string& rootPath, std::string& errorMsg) {
  errorMsg.clear();
  std::error_code ec;
  const fs::file_status status = fs::status(rootPath, ec);
  if (ec && status.type() != fs::file_type::not_found) {
    errorMsg = "Error: " + ec.message();
    return false;
  }
  if (!fs::exists(status)) {
    errorMsg = "Root path " + rootPath + " doesn't exist";
    return false;
  }
  if (!fs::is_directory(status)) {
    errorMsg = "Root path " + rootPath + " is not a directory";
    return false;
  }
  return true;
}

using DeviceFolderEntry = clsVersionDB::DeviceFolderEntry;
using IDEntry = clsVersionDB::IDEntry;
using VersionEntry = clsVersionDB::VersionEntry;

// The most threads a load reads version folders on: beyond that the file system, not the
// parsing, sets the pace.
constexpr unsigned kMaxLoadThreads = 8;

// One version folder to read, with the folders it lies in.
struct LoadJob {
  const DeviceFolderEntry* device;
  const IDEntry* id;
  VersionEntry* entry;
};

// Reads the version folder's record; a folder without setup.dat keeps none. A record that
// lies in another model's, ID's or image's folder is marked. Touches nothing but the entry, so
// that entries are read on several threads at once.
void LoadVersion(const LoadJob& job) {
  VersionEntry& entry = *job.entry;
  entry.version = std::make_shared<clsFirmVersion>();
  clsFirmVersion& v = *entry.version;
  if (!v.A_LoadVersionFromPath(JoinPath(job.id->path, entry.name), entry.releaseType)) {
    // Looked at only when the read failed, so that each setup.dat is examined once.
    if (!v.prop_SetupDat() && !FindFileInFolder(v.prop_Path(), "setup.dat").isFile) {
      entry.version.reset();
    }
    return;
  }
  const char* reason = nullptr;
  if (v.prop_ImageNumber() != entry.imageNumber) {
    reason = "This version is in the wrong version folder";
  } else if (v.prop_DeviceType() != job.device->deviceType) {
    reason = "This firmware version is in the wrong device folder";
  } else if (v.prop_IDCode() != job.id->idCode) {
    reason = "This version is in the wrong device ID folder";
  }
  if (reason) {
    v.A_MarkAsCorrupt(reason);
    entry.wrongFolder = true;
  }
}

// Runs every job, on up to threads threads (the caller's among them); each job is one entry's
// own, so the entries end as one thread would leave them.
void LoadVersions(const std::vector<LoadJob>& jobs, unsigned threads) {
  std::atomic<size_t> next{0};
  const auto work = [&jobs, &next] {
    for (size_t i = next++; i < jobs.size(); i = next++) LoadVersion(jobs[i]);
  };
  std::vector<std::jthread> helpers;
  const size_t wanted = std::min<size_t>(std::max(threads, 1u), jobs.size());
  for (size_t i = 1; i < wanted; ++i) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // the system has no thread to spare: the threads started do the work
    }
  }
  work();
}

// The version folders of an ID folder in name order, their records not read yet.
std::vector<VersionEntry> VersionFolders(const std::string& idPath) {
  const std::vector<std::string> names = SubFolders(idPath);
  std::vector<VersionEntry> entries;
  entries.reserve(names.size());
  for (const std::string& name : names) {
    VersionEntry entry;
    if (!ParseVersionFolderName(name, entry.imageNumber, entry.releaseType)) continue;
    entry.name = name;
    entries.push_back(std::move(entry));
  }
  return entries;
}

// Once its folders are read: drops the folders without a version and names the ID after its
// first version that names it. False when no version is left.
bool FinishID(IDEntry& id) {
  auto& versions = id.versions;
  const auto kept = std::remove_if(versions.begin(), versions.end(),
                                   [](const VersionEntry& e) { return !e.version; });
  if (kept != versions.end()) {
    versions.erase(kept, versions.end());
    versions.shrink_to_fit();
  }
  if (versions.empty()) return false;
  for (const auto& entry : versions) {
    if (!entry.version->prop_IDDisplayName().empty()) {
      id.idDisplayName = entry.version->prop_IDDisplayName();
      break;
    }
  }
  if (id.idDisplayName.empty()) id.idDisplayName = "IDCode " + id.idCode;
  return true;
}

// Hands each ID folder under rootPath to visit in name order, with its version folders listed
// but not read.
template <class Visit>
void WalkIDFolders(const std::string& rootPath, const Visit& visit) {
  for (const std::string& deviceName : SubFolders(rootPath)) {
    if (deviceName.find(' ') != std::string::npos) continue;
    const int32_t type = DeviceTypeFromName(deviceName);
    if (type == kDeviceUnknown) continue;
    const DeviceFolderEntry device{type, JoinPath(rootPath, deviceName), {}};
    for (const std::string& idName : SubFolders(device.path)) {
      if (idName.find_first_of(". ") != std::string::npos) continue;
      IDEntry id{idName, "", JoinPath(device.path, idName), {}};
      id.versions = VersionFolders(id.path);
      visit(device, id);
    }
  }
}

// The whole tree under rootPath with every record read, on up to threads threads. Folders
// without a version are left out, and so are models without an ID left.
std::vector<DeviceFolderEntry> LoadTree(const std::string& rootPath, unsigned threads) {
  std::vector<DeviceFolderEntry> devices;
  WalkIDFolders(rootPath, [&devices](const DeviceFolderEntry& device, IDEntry& id) {
    if (devices.empty() || devices.back().path != device.path) {
      devices.push_back({device.deviceType, device.path, {}});
    }
    devices.back().ids.push_back(std::move(id));
  });
  std::vector<LoadJob> jobs;
  for (auto& device : devices) {
    for (auto& id : device.ids) {
      for (auto& entry : id.versions) jobs.push_back({&device, &id, &entry});
    }
  }
  LoadVersions(jobs, threads);
  for (auto& device : devices) {
    std::erase_if(device.ids, [](IDEntry& id) { return !FinishID(id); });
  }
  std::erase_if(devices, [](const DeviceFolderEntry& d) { return d.ids.empty(); });
  return devices;
}

// The tree under rootPath in name order, read one ID folder at a time, each one that holds
// versions handed to visit.
void ReadTree(const std::string& rootPath, const clsVersionDB::IDFolderVisitor& visit) {
  WalkIDFolders(rootPath, [&visit](const DeviceFolderEntry& device, IDEntry& id) {
    for (auto& entry : id.versions) LoadVersion({&device, &id, &entry});
    if (FinishID(id)) visit(device, id);
  });
}

}  // namespace

bool ParseVersionFolderName(const std::string& name, int32_t& imageNumber,
                            std::string& releaseType) {
  if (name.empty() || !IsDigit(name[0])) return false;
  size_t digits = 0;
  while (digits < name.size() && IsDigit(name[digits])) ++digits;
  imageNumber = LeadingInt32(name.substr(0, digits));
  releaseType = TrimSpaces(std::string_view(name).substr(digits));
  return true;
}

clsVersionDB::clsVersionDB() : rootPath_(GetAppFolder(AppFolderVersions)) {}

clsVersionDB::~clsVersionDB() {
  A_ClearDatabase();
}

void clsVersionDB::A_ClearDatabase() {
  for (const auto& device : devices_) {
    for (const auto& id : device.ids) {
      for (const auto& entry : id.versions) {
        if (entry.version) OnFirmwareDelete(entry.version);
      }
    }
  }
  devices_.clear();
  DatabaseChanged();
}

int32_t clsVersionDB::A_GetNumHealthyVersions(int32_t& unhealthyCount) const {
  int32_t healthy = 0;
  unhealthyCount = 0;
  for (const auto& device : devices_) {
    for (const auto& id : device.ids) {
      for (const auto& entry : id.versions) {
        if (!entry.version) continue;
        if (IsHealthy(entry))
          ++healthy;
        else
          ++unhealthyCount;
      }
    }
  }
  return healthy;
}

bool clsVersionDB::A_LoadDatabase(const std::string& rootPath, std::string& errorMsg) {
  if (!CheckRoot(rootPath, errorMsg)) return false;
  rootPath_ = rootPath;
  A_ClearDatabase();
  const unsigned machine = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxLoadThreads);
  devices_ = LoadTree(rootPath_, loadThreads_ ? loadThreads_ : machine);
  DatabaseChanged();
  return true;
}

bool clsVersionDB::A_ReadDatabase(const std::string& rootPath, std::string& errorMsg,
                                  const IDFolderVisitor& visit) {
  if (!CheckRoot(rootPath, errorMsg)) return false;
  ReadTree(rootPath, visit);
  return true;
}

std::string clsVersionDB::VersionName(const VersionEntry& entry) {
  return std::to_string(entry.imageNumber) + " " + entry.releaseType;
}

bool clsVersionDB::IsHealthy(const VersionEntry& entry) {
  return entry.version && !entry.wrongFolder && entry.version->prop_IsHealthy();
}

const clsVersionDB::DeviceFolderEntry* clsVersionDB::deviceAt(int32_t folderIndex) const {
  if (folderIndex < 1 || folderIndex > static_cast<int32_t>(devices_.size())) return nullptr;
  return &devices_[folderIndex - 1];
}

const clsVersionDB::IDEntry* clsVersionDB::idAt(int32_t folderIndex, int32_t idIndex) const {
  const DeviceFolderEntry* device = deviceAt(folderIndex);
  if (!device || idIndex < 1 || idIndex > static_cast<int32_t>(device->ids.size())) return nullptr;
  return &device->ids[idIndex - 1];
}

const clsVersionDB::VersionEntry* clsVersionDB::versionAt(int32_t folderIndex, int32_t idIndex,
                                                          int32_t versionIndex) const {
  const IDEntry* id = idAt(folderIndex, idIndex);
  if (!id || versionIndex < 1 || versionIndex > static_cast<int32_t>(id->versions.size())) {
    return nullptr;
  }
  return &id->versions[versionIndex - 1];
}

int32_t clsVersionDB::prop_NumDeviceFolders() const {
  return static_cast<int32_t>(devices_.size());
}

int32_t clsVersionDB::prop_DeviceFolderType(int32_t folderIndex) const {
  const DeviceFolderEntry* device = deviceAt(folderIndex);
  return device ? device->deviceType : 0;
}

int32_t clsVersionDB::prop_NumDeviceIDs(int32_t folderIndex) const {
  const DeviceFolderEntry* device = deviceAt(folderIndex);
  return device ? static_cast<int32_t>(device->ids.size()) : 0;
}

std::string clsVersionDB::prop_DeviceIDName(int32_t folderIndex, int32_t idIndex) const {
  const IDEntry* id = idAt(folderIndex, idIndex);
  return id ? id->idDisplayName : std::string();
}

std::string clsVersionDB::prop_DeviceIDCode(int32_t folderIndex, int32_t idIndex) const {
  const IDEntry* id = idAt(folderIndex, idIndex);
  return id ? id->idCode : std::string();
}

int32_t clsVersionDB::prop_NumDeviceVersions(int32_t folderIndex, int32_t idIndex) const {
  const IDEntry* id = idAt(folderIndex, idIndex);
  return id ? static_cast<int32_t>(id->versions.size()) : 0;
}

std::string clsVersionDB::prop_DeviceVersionName(int32_t folderIndex, int32_t idIndex,
                                                 int32_t versionIndex) const {
  const VersionEntry* entry = versionAt(folderIndex, idIndex, versionIndex);
  return entry ? VersionName(*entry) : std::string();
}

FirmVersionPtr clsVersionDB::prop_DeviceVersion(int32_t folderIndex, int32_t idIndex,
                                                int32_t versionIndex) const {
  const VersionEntry* entry = versionAt(folderIndex, idIndex, versionIndex);
  return entry ? entry->version : nullptr;
}

const clsVersionDB::IDEntry* clsVersionDB::searchScope(int32_t deviceType,
                                                       const std::string& idCode) const {
  for (const auto& device : devices_) {
    if (device.deviceType != deviceType) continue;
    for (const auto& id : device.ids) {
      if (id.idCode == idCode) return &id;
    }
    return nullptr;
  }
  return nullptr;
}

FirmVersionPtr clsVersionDB::prop_GetVersionBySearch(int32_t deviceType, const std::string& idCode,
                                                     int32_t image,
                                                     const std::string& releaseType) const {
  const IDEntry* id = searchScope(deviceType, idCode);
  if (!id) return nullptr;
  for (const auto& entry : id->versions) {
    if (entry.version && !entry.wrongFolder && entry.imageNumber == image &&
        EqualsNoCase(entry.releaseType, releaseType) &&
        entry.version->prop_DeviceType() == deviceType) {
      return entry.version;
    }
  }
  return nullptr;
}

int32_t clsVersionDB::A_GetLargestImageNumberBySearch(int32_t deviceType,
                                                      const std::string& idCode) const {
  int32_t largest = -1;
  const IDEntry* id = searchScope(deviceType, idCode);
  if (!id) return largest;
  for (const auto& entry : id->versions) {
    if (entry.version && !entry.wrongFolder && entry.version->prop_DeviceType() == deviceType) {
      largest = std::max(largest, entry.imageNumber);
    }
  }
  return largest;
}

std::vector<FirmVersionPtr> clsVersionDB::A_GetCompatibleVersionsBySearch(int32_t deviceType,
                                                                          const std::string& idCode,
                                                                          bool onlyHealthy,
                                                                          bool sorted) const {
  std::vector<FirmVersionPtr> list;
  const IDEntry* id = searchScope(deviceType, idCode);
  if (!id) return list;
  for (const auto& entry : id->versions) {
    if (!entry.version || entry.wrongFolder) continue;
    if (onlyHealthy && !entry.version->prop_IsHealthy()) continue;
    list.push_back(entry.version);
  }
  if (sorted) {
    // Newest image first; for equal images the smaller release type ("" before "Beta").
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
      if (a->prop_ImageNumber() != b->prop_ImageNumber()) {
        return a->prop_ImageNumber() > b->prop_ImageNumber();
      }
      return a->prop_ReleaseType() < b->prop_ReleaseType();
    });
  }
  return list;
}

void clsVersionDB::A_DeleteFirmware(int32_t folderIndex, int32_t idIndex, int32_t versionIndex) {
  if (!versionAt(folderIndex, idIndex, versionIndex)) return;
  IDEntry& id = devices_[folderIndex - 1].ids[idIndex - 1];
  auto& versions = id.versions;
  const auto it = versions.begin() + (versionIndex - 1);
  if (it->version) OnFirmwareDelete(it->version);
  const std::string path = JoinPath(id.path, it->name);
  DeleteFilesInFolder(path);
  std::error_code ec;
  fs::remove(path, ec);  // a folder that still holds anything stays
  versions.erase(it);
  DatabaseChanged();
}

}  // namespace qv
