// The flash file system interface the device classes use: the instrument's flash directory, one
// current file of typed items, and that file's forms on disk.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "flash_items.h"

namespace qv {

class cls_QVComGeneric;

// The object a flash file system reports save progress to, by the name of one of its methods.
class FlashStatusTarget {
 public:
  virtual ~FlashStatusTarget() = default;
  // Calls the method called procName with the percentage; false when there is no such method.
  virtual bool CallByName(const std::string& procName, double percent) = 0;
};

// A flash file kept aside: its identifier and its items.
struct FlashFileContents {
  int32_t id = 1;
  std::vector<FlashItem> items;
};

// Boolean results are true exactly when the error message is empty. Status values are -1 (live)
// and 0 (deleted); file types are the masked upper halves of identifiers (0x10000, not 1).
class cls_QVxxxxFlash {
 public:
  virtual ~cls_QVxxxxFlash() = default;

  virtual bool LinkToDevice(cls_QVComGeneric& Com, std::string& Errmsg) = 0;
  virtual void LinkStatusUpdate(FlashStatusTarget* Obj, const std::string& ProcName) = 0;
  virtual void Unlink() = 0;
  virtual bool ReadDirectory(int32_t& NumFiles, std::string& ErrorMessage) = 0;
  virtual bool SaveDirectory(std::string& ErrorMessage) = 0;
  virtual bool InitDirectory(std::string& ErrorMessage) = 0;
  virtual bool GetFileInfo(int32_t Index, int32_t& FileStatus, int32_t& FileType,
                           int32_t& FileNumber, int32_t& FileOffset, int32_t& FileLength) = 0;
  virtual bool ReadFileFromFlash(int32_t FileType, int32_t FileNumber, int32_t& NumItems,
                                 std::string& ErrorMessage, int32_t MaxNumberBytesToRead) = 0;
  virtual void NewFile() = 0;
  virtual bool CopyFileToDisk(const std::string& FileName, std::string& ErrorMessage) = 0;
  virtual bool LoadFileFromDisk(const std::string& FilePath, std::string& ErrorMessage,
                                int32_t& FileType, int32_t& FileNumber) = 0;
  virtual bool LoadAppFileFromDisk(int32_t FileNum, const std::string& Title,
                                   const std::string& FileTitle, const std::string& FilePath,
                                   std::string& ErrorMessage) = 0;
  virtual bool SaveFileToFlash(int32_t& FileType, int32_t& FileNumber, std::string& ErrorMessage,
                               bool WithStatus) = 0;
  virtual bool DeleteFile(int32_t FileType, int32_t FileNumber, std::string& ErrorMessage) = 0;
  virtual bool GetFileItem(int32_t ItemNum, int32_t& ItemId, int32_t& ItemLength, int32_t& ItemType,
                           std::string& ItemData, int32_t& ItemStatus,
                           std::string& ErrorMessage) = 0;
  // Type 1 data is a decimal number; types 2 to 4 text; type 5 hexadecimal digit pairs.
  virtual void AddFileItem(int32_t ItemId, int32_t ItemType, const std::string& ItemData) = 0;
  virtual void DeleteFileItem(int32_t ItemId) = 0;
  virtual void GetSpaceLeft(int32_t& TotalBytes, int32_t& FreeBytes) = 0;
  virtual bool CompareFile(const std::string& CompareFileNameOnDisk,
                           std::string& DifferenceMessage) = 0;
  // The current file as a whole, so that several files can be read before any is saved.
  virtual FlashFileContents CurrentFile() const = 0;
  virtual void SetCurrentFile(FlashFileContents file) = 0;
  virtual int32_t MaxFlashTransferSize() const = 0;
  virtual void MaxFlashTransferSize(int32_t bytes) = 0;
};

}  // namespace qv
