// The flash file system of the instruments' second flash protocol: the directory and file images
// in the unit's flash, reached through the FL/FR/FW/FERASE/FS commands on the device's channel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "flash_directory.h"
#include "flash_items.h"
#include "flash_link.h"
#include "qvdsp1_binding.h"
#include "qvxxxx_flash.h"

namespace qv {

class cls_QVxxxxFlash2 final : public cls_QVxxxxFlash {
 public:
  explicit cls_QVxxxxFlash2(QvDsp1Binding& dsp = QvDsp1Binding::Default());

  bool LinkToDevice(cls_QVComGeneric& Com, std::string& Errmsg) override;
  void LinkStatusUpdate(FlashStatusTarget* Obj, const std::string& ProcName) override;
  void Unlink() override;
  bool ReadDirectory(int32_t& NumFiles, std::string& ErrorMessage) override;
  bool SaveDirectory(std::string& ErrorMessage) override;
  bool InitDirectory(std::string& ErrorMessage) override;
  bool GetFileInfo(int32_t Index, int32_t& FileStatus, int32_t& FileType, int32_t& FileNumber,
                   int32_t& FileOffset, int32_t& FileLength) override;
  bool ReadFileFromFlash(int32_t FileType, int32_t FileNumber, int32_t& NumItems,
                         std::string& ErrorMessage, int32_t MaxNumberBytesToRead) override;
  void NewFile() override;
  bool CopyFileToDisk(const std::string& FileName, std::string& ErrorMessage) override;
  bool LoadFileFromDisk(const std::string& FilePath, std::string& ErrorMessage, int32_t& FileType,
                        int32_t& FileNumber) override;
  bool LoadAppFileFromDisk(int32_t FileNum, const std::string& Title, const std::string& FileTitle,
                           const std::string& FilePath, std::string& ErrorMessage) override;
  bool SaveFileToFlash(int32_t& FileType, int32_t& FileNumber, std::string& ErrorMessage,
                       bool WithStatus) override;
  bool DeleteFile(int32_t FileType, int32_t FileNumber, std::string& ErrorMessage) override;
  bool GetFileItem(int32_t ItemNum, int32_t& ItemId, int32_t& ItemLength, int32_t& ItemType,
                   std::string& ItemData, int32_t& ItemStatus, std::string& ErrorMessage) override;
  void AddFileItem(int32_t ItemId, int32_t ItemType, const std::string& ItemData) override;
  void DeleteFileItem(int32_t ItemId) override;
  void GetSpaceLeft(int32_t& TotalBytes, int32_t& FreeBytes) override;
  bool CompareFile(const std::string& CompareFileNameOnDisk,
                   std::string& DifferenceMessage) override;
  FlashFileContents CurrentFile() const override { return {currentId_, items_}; }
  void SetCurrentFile(FlashFileContents file) override;
  int32_t MaxFlashTransferSize() const override { return maxTransfer_; }
  void MaxFlashTransferSize(int32_t bytes) override { maxTransfer_ = bytes; }

  enum class CompareOutcome { Same, Different, Unreadable };
  // CompareFile that tells a file it could not read from one that differs; message is the
  // difference or the read failure.
  CompareOutcome CompareWithDiskFile(const std::string& path, std::string& message);

 private:
  const QvDsp1Routines* Dsp(std::string& errMsg) { return dsp_.Bind(errMsg); }
  bool ChannelTest(std::string& errMsg) const;
  // Writes an image at its address block by block, reporting progress when asked.
  bool WriteImage(int32_t address, const std::vector<uint8_t>& image, bool withStatus,
                  std::string& errMsg);
  void ReportProgress(bool withStatus, size_t written, size_t total);
  // Reads a flash file in text form into items (status-0 items skipped); the file's identifier
  // becomes the current one.
  bool ReadTextFormFile(const std::string& path, std::vector<FlashItem>& items,
                        std::string& errMsg);

  QvDsp1Binding& dsp_;
  FlashLink link_;
  std::vector<DirEntry> directory_;
  std::vector<FlashItem> items_;
  int32_t currentId_ = 1;
  int32_t maxTransfer_ = 128;
  FlashStatusTarget* statusTarget_ = nullptr;
  std::string statusProc_;
};

}  // namespace qv
