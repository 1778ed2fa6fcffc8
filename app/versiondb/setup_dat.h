// setup.dat: the description of one firmware version (its device, files, boot application,
// flash applications, scripts, finalization statements and notes).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class cls_DataFile;

// A setup.dat is a few kilobytes; a larger one is refused as unreadable, from a folder or an
// archive alike.
inline constexpr uint64_t kMaxSetupDatBytes = 1u << 20;

// The handle through which the rest of the program reads and writes a setup.dat. On this base
// every operation but the factory is inert; the factory creates the class of the file's format.
class clsSetupDat {
 public:
  virtual ~clsSetupDat() = default;

  virtual int32_t propVersion() const { return -1; }
  virtual int32_t propNumSetupFiles() const { return 0; }
  virtual void AGetDeviceSectionInfo(int32_t& deviceType, std::string& idCode,
                                     std::string& idDisplayName, int32_t& imageNumber,
                                     std::string& versionDisplayName) const;
  virtual bool ASetDeviceSectionInfo(int32_t deviceType, const std::string& idCode,
                                     const std::string& idDisplayName, int32_t imageNumber,
                                     const std::string& versionDisplayName, std::string& errorMsg);
  virtual bool AAddSetupFile(const std::string& fileName, int32_t size, std::string& errorMsg);
  // The file name of setup file index (from 1); "" and size untouched out of range.
  virtual std::string AGetSetupFileInfo(int32_t index, int32_t& size) const;
  // The factory: none when the file cannot be read at all; a handle with a message when the
  // description is incomplete.
  virtual std::shared_ptr<clsSetupDat> AReadFile(const std::string& pathAndFileName,
                                                 std::string& errorMsg) const;
  virtual bool AWriteFile(const std::string& pathAndFileName, std::string& errorMsg) const;
  virtual std::string Notes() const { return {}; }
  virtual void Notes(const std::string&) {}
};

// Format version 1.
class clsSetupDat1 : public clsSetupDat {
 public:
  struct SetupFile {
    std::string FileName;
    int32_t Size = 0;
  };
  struct AppFile {
    int32_t FileNum = -1;
    std::string FileTitle;
    std::string FileName;
  };

  int32_t propVersion() const override { return version_; }
  int32_t propNumSetupFiles() const override { return static_cast<int32_t>(setupFiles_.size()); }
  void AGetDeviceSectionInfo(int32_t& deviceType, std::string& idCode, std::string& idDisplayName,
                             int32_t& imageNumber, std::string& versionDisplayName) const override;
  bool ASetDeviceSectionInfo(int32_t deviceType, const std::string& idCode,
                             const std::string& idDisplayName, int32_t imageNumber,
                             const std::string& versionDisplayName, std::string& errorMsg) override;
  bool AAddSetupFile(const std::string& fileName, int32_t size, std::string& errorMsg) override;
  std::string AGetSetupFileInfo(int32_t index, int32_t& size) const override;
  std::shared_ptr<clsSetupDat> AReadFile(const std::string& pathAndFileName,
                                         std::string& errorMsg) const override;
  bool AWriteFile(const std::string& pathAndFileName, std::string& errorMsg) const override;
  std::string Notes() const override { return notes_; }
  void Notes(const std::string& notes) override { notes_ = notes; }

  int32_t prop_DeviceType() const { return deviceType_; }
  const std::string& prop_IDCode() const { return idCode_; }
  const std::string& prop_IDDisplayName() const { return idDisplayName_; }
  int32_t prop_ImageNumber() const { return imageNumber_; }
  const std::string& prop_VersionDisplayName() const { return versionDisplayName_; }
  const std::vector<SetupFile>& prop_SetupFiles() const { return setupFiles_; }
  const std::string& prop_BootFile() const { return bootFile_; }
  const std::string& prop_Notes() const { return notes_; }
  void prop_Notes(const std::string& notes) { notes_ = notes; }
  bool A_SetBootFile(const std::string& fileName, std::string& errorMsg);
  bool A_AddAppFile(int32_t fileNum, const std::string& fileTitle, const std::string& fileName,
                    std::string& errorMsg);
  bool A_AddScriptFile(const std::string& fileName, std::string& errorMsg);
  int32_t prop_NumAppFiles() const { return static_cast<int32_t>(appFiles_.size()); }
  // Index from 1; out of range gives FileNum -1 and empty strings.
  void AGetAppFileInfo(int32_t index, int32_t& fileNum, std::string& fileTitle,
                       std::string& fileName) const;
  int32_t prop_NumScripts() const { return static_cast<int32_t>(scripts_.size()); }
  std::string prop_ScriptFileName(int32_t index) const;
  const std::string& prop_Finalization() const { return finalization_; }
  void prop_Finalization(const std::string& text) { finalization_ = text; }
  // The strict reader: the first failing test ends the read; what was read before stays.
  bool A_ReadFile(const std::string& pathAndFileName, std::string& errorMsg);

  // The text AWriteFile writes.
  std::string FormatText() const;

 private:
  friend class clsSetupDat;  // the factory hands over the file it has read

  void reset();
  bool isSetupFile(const std::string& name) const;
  // The strict reader over a file already read.
  bool readSections(const cls_DataFile& file, std::string& errorMsg);

  int32_t version_ = -1;
  std::vector<SetupFile> setupFiles_;
  int32_t deviceType_ = 0;
  std::string idCode_;
  std::string idDisplayName_;
  int32_t imageNumber_ = -1;
  std::string versionDisplayName_;
  std::string bootFile_;
  std::vector<AppFile> appFiles_;
  std::vector<std::string> scripts_;
  std::string finalization_;
  std::string notes_;
};

// Orders setup files: ".x" files, then ".apf" files, then the rest, each group by name ignoring
// letter case, equal names keeping their order.
void SortSetupFiles(std::vector<clsSetupDat1::SetupFile>& files);

}  // namespace qv
