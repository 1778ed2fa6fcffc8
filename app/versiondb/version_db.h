// The local store of firmware versions: root/model/ID code/image number[ release type], loaded
// into a three-level tree of version records.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "firm_version.h"
#include "observers.h"

namespace qv {

using FirmVersionPtr = std::shared_ptr<clsFirmVersion>;

// A version folder name: the leading decimal digits are the image number, the rest trimmed of
// spaces the release type. False when the name does not begin with a digit.
bool ParseVersionFolderName(const std::string& name, int32_t& imageNumber,
                            std::string& releaseType);

class clsVersionDB {
 public:
  // The tree: device folders, their ID folders, the ID folders' version folders.
  struct VersionEntry {
    std::string releaseType;  // of the folder's name, as imageNumber
    std::string name;         // of the folder in its ID folder; the record holds the whole path
    int32_t imageNumber = 0;
    bool wrongFolder = false;
    FirmVersionPtr version;
  };
  struct IDEntry {
    std::string idCode;
    std::string idDisplayName;
    std::string path;
    std::vector<VersionEntry> versions;
  };
  struct DeviceFolderEntry {
    int32_t deviceType = 0;
    std::string path;
    std::vector<IDEntry> ids;
  };
  using IDFolderVisitor = std::function<void(const DeviceFolderEntry& device, IDEntry& id)>;

  // Root path: the per-user "Versions" folder; the tree is empty and nothing is read.
  clsVersionDB();
  ~clsVersionDB();
  clsVersionDB(const clsVersionDB&) = delete;
  clsVersionDB& operator=(const clsVersionDB&) = delete;

  void A_ClearDatabase();
  // Healthy versions; unhealthyCount receives the versions that are marked or unhealthy.
  int32_t A_GetNumHealthyVersions(int32_t& unhealthyCount) const;
  const std::string& propRootPath() const { return rootPath_; }
  // The threads a load reads version folders on; 0 (the default) lets the machine decide.
  void prop_LoadThreads(unsigned threads) { loadThreads_ = threads; }
  // On failure the tree and the root path stay as they were.
  bool A_LoadDatabase(const std::string& rootPath, std::string& errorMsg);
  // Reads the database at rootPath as A_LoadDatabase does and hands each ID folder that holds
  // versions to visit as soon as it is read, in the tree's order, keeping nothing: a listing of
  // a large database holds one ID folder at a time. The device passed holds no IDs. False with
  // the message when the root cannot be read, before any visit.
  static bool A_ReadDatabase(const std::string& rootPath, std::string& errorMsg,
                             const IDFolderVisitor& visit);
  // The name a version folder is listed under: its image number, a space and its release type.
  static std::string VersionName(const VersionEntry& entry);
  // Whether a version counts as healthy: its files are, and it lies in its own folder.
  static bool IsHealthy(const VersionEntry& entry);

  // Indices from 1; out of range gives 0, "" or none.
  int32_t prop_NumDeviceFolders() const;
  int32_t prop_DeviceFolderType(int32_t folderIndex) const;
  int32_t prop_NumDeviceIDs(int32_t folderIndex) const;
  std::string prop_DeviceIDName(int32_t folderIndex, int32_t idIndex) const;
  std::string prop_DeviceIDCode(int32_t folderIndex, int32_t idIndex) const;
  int32_t prop_NumDeviceVersions(int32_t folderIndex, int32_t idIndex) const;
  std::string prop_DeviceVersionName(int32_t folderIndex, int32_t idIndex,
                                     int32_t versionIndex) const;
  FirmVersionPtr prop_DeviceVersion(int32_t folderIndex, int32_t idIndex,
                                    int32_t versionIndex) const;

  FirmVersionPtr prop_GetVersionBySearch(int32_t deviceType, const std::string& idCode,
                                         int32_t image, const std::string& releaseType) const;
  int32_t A_GetLargestImageNumberBySearch(int32_t deviceType, const std::string& idCode) const;
  std::vector<FirmVersionPtr> A_GetCompatibleVersionsBySearch(int32_t deviceType,
                                                              const std::string& idCode,
                                                              bool onlyHealthy, bool sorted) const;
  void A_DeleteFirmware(int32_t folderIndex, int32_t idIndex, int32_t versionIndex);
  // Turns a firmware archive into a version folder of the database.
  bool A_ImportVersionFromFile(const std::string& pathAndFileName, std::string& failure);

  // Raised after every load, clear, deletion and import that changed the tree. Callbacks must
  // not change the database.
  Observers<> DatabaseChanged;
  // Raised with each record that is about to be released.
  Observers<const FirmVersionPtr&> OnFirmwareDelete;

 private:
  const DeviceFolderEntry* deviceAt(int32_t folderIndex) const;
  const IDEntry* idAt(int32_t folderIndex, int32_t idIndex) const;
  const VersionEntry* versionAt(int32_t folderIndex, int32_t idIndex, int32_t versionIndex) const;
  // The ID entry the searches look in: first device folder of the type, first exact ID code.
  const IDEntry* searchScope(int32_t deviceType, const std::string& idCode) const;

  // Import steps.
  DeviceFolderEntry& deviceEntryFor(int32_t deviceType);
  IDEntry& idEntryFor(DeviceFolderEntry& device, const clsFirmVersion& version);

  std::string rootPath_;
  std::vector<DeviceFolderEntry> devices_;
  unsigned loadThreads_ = 0;
};

}  // namespace qv
