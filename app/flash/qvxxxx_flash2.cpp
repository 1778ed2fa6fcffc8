/*
 * Keeps a unit's flash directory and one current file in memory and moves both over the linked
 * channel. LinkToDevice comes first, then ReadDirectory, because reading, saving, deleting and the
 * space count all work from the list in directory_. ReadFileFromFlash fills items_, the item
 * methods edit it, and SaveFileToFlash writes it to pages found free in that list. SaveFileToFlash
 * and DeleteFile change the directory in memory alone, so a SaveDirectory must follow before the
 * unit's own directory agrees.
 */
#include "qvxxxx_flash2.h"

#include <algorithm>

#include "com_generic.h"
#include "flash_layout.h"

namespace qv {
namespace {

constexpr const char* kFileItemsInvalid = "Invalid number of file items[File Read]";

}  // namespace

// The binding is held by reference and must outlive this object.
cls_QVxxxxFlash2::cls_QVxxxxFlash2(QvDsp1Binding& dsp) : dsp_(dsp) {}

// Succeeds without testing the channel; a closed one shows up later, in ChannelTest. The link
// takes the address of Com, so Com has to stay alive until Unlink or the next LinkToDevice.
bool cls_QVxxxxFlash2::LinkToDevice(cls_QVComGeneric& Com, std::string& Errmsg) {
  Errmsg.clear();
  link_.Attach(&Com);
  return true;
}

// Obj is kept as a plain pointer and not owned. A null Obj or an empty ProcName turns progress
// reports off, which is how Unlink uses it.
void cls_QVxxxxFlash2::LinkStatusUpdate(FlashStatusTarget* Obj, const std::string& ProcName) {
  statusTarget_ = Obj;
  statusProc_ = ProcName;
}

// The directory and the current file stay in memory; ReadDirectory replaces the former after a new
// link.
void cls_QVxxxxFlash2::Unlink() {
  link_.Attach(nullptr);
  LinkStatusUpdate(nullptr, "");
}

bool cls_QVxxxxFlash2::ChannelTest(std::string& errMsg) const {
  if (!link_.channel()) {
    errMsg = kFlashNoChannel;
    return false;
  }
  if (!link_.channel()->prop_IsOpen()) {
    errMsg = "Flash COM channel is closed";
    return false;
  }
  return true;
}

// Reads in two steps: a first read of fixed size brings the file count, and a second one from the
// same address follows if the entries reach beyond it. The old list is dropped at the start, so a
// failure leaves no files rather than those of an earlier read.
bool cls_QVxxxxFlash2::ReadDirectory(int32_t& NumFiles, std::string& ErrorMessage) {
  ErrorMessage.clear();
  NumFiles = 0;
  directory_.clear();
  link_.ForgetBlock();
  if (!link_.channel()) {
    ErrorMessage = kFlashNoChannel;
    return false;
  }
  const QvDsp1Routines* dsp = Dsp(ErrorMessage);
  if (!dsp) return false;
  std::vector<uint8_t> record;
  auto read = [&](int32_t count) {
    if (link_.ReadFlash(flash::kDirectoryAddress, count, maxTransfer_, *dsp, record,
                        ErrorMessage)) {
      return true;
    }
    ErrorMessage += "[Directory Read]";
    return false;
  };
  if (!read(flash::kDirectoryFirstRead)) return false;
  const int32_t count = dsp->cByteWord(record.data(), 0);
  // The count comes from flash and sizes the next read, so it is checked before it is used.
  if (count < 0 || count > flash::kMaxFiles) {
    ErrorMessage = "Invalid or corrupted directory structure";
    return false;
  }
  const int32_t size = flash::kDirectoryHeader + flash::kDirectoryEntrySize * count;
  if (size > flash::kDirectoryFirstRead && !read(std::min(size, flash::kDirectorySize))) {
    return false;
  }
  directory_ = ParseDirectoryEntries(record, count, *dsp);
  NumFiles = count;
  return true;
}

// Rewrites the directory block from directory_: load the block into the unit's buffer, lay the
// record over its start, erase, save. Erasing waits until the buffer is complete, so a failed
// transfer leaves the flash as it was.
bool cls_QVxxxxFlash2::SaveDirectory(std::string& ErrorMessage) {
  ErrorMessage.clear();
  if (!ChannelTest(ErrorMessage)) return false;
  auto fail = [&](const char* suffix) {
    ErrorMessage += suffix;
    return false;
  };
  link_.ForgetBlock();
  if (!link_.LoadBlock(flash::kDirectoryBlock, ErrorMessage)) return fail("[Directory Save]");
  const std::vector<uint8_t> record = BuildDirectoryRecord(directory_);
  const auto size = static_cast<int32_t>(record.size());
  // A transfer size of 0 or less would keep the loop from advancing, hence at least 1. With 128, a
  // record of 300 bytes goes out as 128, 128 and 44 bytes at offsets 0, 128 and 256.
  const int32_t transfer = std::max(maxTransfer_, 1);
  for (int32_t offset = 0; offset < size; offset += transfer) {
    if (!link_.WriteBuffer(offset, record.data() + offset, std::min(transfer, size - offset),
                           ErrorMessage)) {
      return fail("[Directory Save]");
    }
  }
  if (!link_.EraseBlock(flash::kDirectoryBlock, ErrorMessage)) return fail("[Directory Save]");
  if (!link_.SaveBlock(flash::kDirectoryBlock, ErrorMessage)) return fail("[Directory Save])");
  return true;
}

// Writes a directory without entries; the file pages themselves are not erased. The list in memory
// is emptied even if the save then fails.
bool cls_QVxxxxFlash2::InitDirectory(std::string& ErrorMessage) {
  ErrorMessage.clear();
  if (!ChannelTest(ErrorMessage)) return false;
  directory_.clear();
  return SaveDirectory(ErrorMessage);
}

// Index counts from 0 over all entries, deleted ones included. The stored id is split by two masks
// into the type and number that SaveFileToFlash joined with OR. On false the outputs are
// unchanged.
bool cls_QVxxxxFlash2::GetFileInfo(int32_t Index, int32_t& FileStatus, int32_t& FileType,
                                   int32_t& FileNumber, int32_t& FileOffset, int32_t& FileLength) {
  if (Index < 0 || static_cast<size_t>(Index) >= directory_.size()) return false;
  std::string error;
  const QvDsp1Routines* dsp = Dsp(error);
  if (!dsp) return false;
  const DirEntry& e = directory_[static_cast<size_t>(Index)];
  FileStatus = e.live ? flash::kLive : flash::kDeleted;
  FileType = dsp->bAND32(e.id, flash::kTypeMask);
  FileNumber = dsp->bAND32(e.id, flash::kNumberMask);
  FileOffset = e.address;
  FileLength = e.length;
  return true;
}

// Looks the file up in directory_, so ReadDirectory must have run. The id becomes the current one
// even if the read then fails, while the old items are dropped once an entry is found.
bool cls_QVxxxxFlash2::ReadFileFromFlash(int32_t FileType, int32_t FileNumber, int32_t& NumItems,
                                         std::string& ErrorMessage, int32_t MaxNumberBytesToRead) {
  ErrorMessage.clear();
  if (!ChannelTest(ErrorMessage)) return false;
  const QvDsp1Routines* dsp = Dsp(ErrorMessage);
  if (!dsp) return false;
  const int32_t id = dsp->bOR32(FileType, FileNumber);
  currentId_ = id;
  NumItems = 0;
  auto entry = std::find_if(directory_.begin(), directory_.end(),
                            [id](const DirEntry& e) { return e.id == id; });
  if (entry == directory_.end()) {
    ErrorMessage = "The specified file ID to read does not exist";
    return false;
  }
  items_.clear();
  if (entry->length > flash::kMaxFileLength || entry->length < 0) {
    ErrorMessage = "Corrupted file directory.  Invalid file length.";
    return false;
  }
  // A limit of 0 or less, or one not below the file's length, means the whole file. For a file of
  // 500 bytes, a limit of 200 reads 200 and a limit of 0 reads 500. A limited read may end with
  // fewer items than the header announces.
  const bool limited = MaxNumberBytesToRead > 0 && MaxNumberBytesToRead < entry->length;
  const int32_t toRead = limited ? MaxNumberBytesToRead : entry->length;
  link_.ForgetBlock();
  std::vector<uint8_t> image;
  if (!link_.ReadFlash(entry->address, toRead, maxTransfer_, *dsp, image, ErrorMessage)) {
    ErrorMessage += "[File Read]";
    return false;
  }
  if (toRead < flash::kImageHeader) {
    ErrorMessage = kFileItemsInvalid;
    return false;
  }
  ParsedImage parsed = ParseFileImage(image, *dsp);
  if (parsed.count < 0 || parsed.count > flash::kMaxItems) {
    ErrorMessage = kFileItemsInvalid;
    return false;
  }
  items_ = std::move(parsed.items);
  NumItems = static_cast<int32_t>(items_.size());
  // A whole image that holds fewer items than it announces is damaged.
  if (!limited && NumItems < parsed.count) {
    ErrorMessage = kFileItemsInvalid;
    return false;
  }
  return true;
}

// currentId_ stays, so a save that leaves type and number open still goes to the last file's id.
void cls_QVxxxxFlash2::NewFile() {
  items_.clear();
}

void cls_QVxxxxFlash2::SetCurrentFile(FlashFileContents file) {
  currentId_ = file.id;
  items_ = std::move(file.items);
}

// Chooses a directory entry, finds room for the image and writes it. With no items it writes
// nothing and returns true. The item checks come before any entry is touched, so a refused file
// leaves the directory unchanged.
bool cls_QVxxxxFlash2::SaveFileToFlash(int32_t& FileType, int32_t& FileNumber,
                                       std::string& ErrorMessage, bool WithStatus) {
  ErrorMessage.clear();
  if (!ChannelTest(ErrorMessage)) return false;
  if (items_.empty()) return true;
  const QvDsp1Routines* dsp = Dsp(ErrorMessage);
  if (!dsp) return false;
  // Type 0 and a negative number stand for those of the current file. Both are references, so the
  // caller gets back the values used.
  if (FileType == 0) FileType = dsp->bAND32(currentId_, flash::kTypeMask);
  if (FileNumber < 0) FileNumber = dsp->bAND32(currentId_, flash::kNumberMask);
  const int32_t id = dsp->bOR32(FileType, FileNumber);

  // Reading refuses images of more items, so such a file must never reach the unit.
  const auto liveItems =
      std::count_if(items_.begin(), items_.end(), [](const FlashItem& item) { return item.live; });
  if (liveItems > flash::kMaxItems) {
    ErrorMessage = "File not saved: it holds " + std::to_string(liveItems) +
                   " items, more than the " + std::to_string(flash::kMaxItems) +
                   " a flash file can hold";
    return false;
  }
  std::vector<uint8_t> image;
  if (!BuildFileImage(items_, image)) {
    ErrorMessage = "File not saved: an item's length does not match its data";
    return false;
  }

  // The slot is the live entry with this id, else the first deleted one, else a new one while
  // fewer than kMaxFiles exist. With entries 5 live, 7 deleted and 9 live, saving id 9 takes index
  // 2 and saving id 4 takes index 1.
  auto chosen = std::find_if(directory_.begin(), directory_.end(),
                             [id](const DirEntry& e) { return e.live && e.id == id; });
  if (chosen == directory_.end()) {
    chosen = std::find_if(directory_.begin(), directory_.end(),
                          [](const DirEntry& e) { return !e.live; });
  }
  if (chosen == directory_.end()) {
    if (directory_.size() >= static_cast<size_t>(flash::kMaxFiles)) {
      ErrorMessage = "Maximum number of files reached.  Can't save any more.";
      return false;
    }
    chosen = directory_.insert(directory_.end(), DirEntry{});
  }
  const auto index = static_cast<size_t>(chosen - directory_.begin());
  DirEntry& entry = directory_[index];
  entry = DirEntry{true, id, 0, 0};

  const int32_t page = FirstFitPage(directory_, index, static_cast<int64_t>(image.size()));
  if (page < 0) {
    entry.live = false;
    ErrorMessage = "Not enough continuous free space to save file";
    return false;
  }
  // Files start on a page boundary, so the page index alone gives the address.
  entry.address = page * flash::kPageSize;
  entry.length = static_cast<int32_t>(image.size());
  return WriteImage(entry.address, image, WithStatus, ErrorMessage);
}

// Passes a percentage: 256 of 1024 bytes gives 25.0. The total is never 0 here, since WriteImage
// does not enter its loop for an empty image.
void cls_QVxxxxFlash2::ReportProgress(bool withStatus, size_t written, size_t total) {
  if (!withStatus || !statusTarget_ || statusProc_.empty()) return;
  statusTarget_->CallByName(statusProc_,
                            100.0 * static_cast<double>(written) / static_cast<double>(total));
}

// Flash is rewritten by whole blocks, so each block touched is loaded, patched in the buffer,
// erased and saved. If blocks had 1000 bytes, an image of 1500 bytes starting at offset 800 would
// put 200, 1000 and 300 bytes into three blocks.
bool cls_QVxxxxFlash2::WriteImage(int32_t address, const std::vector<uint8_t>& image,
                                  bool withStatus, std::string& errMsg) {
  link_.ForgetBlock();
  const size_t total = image.size();
  const auto transfer = static_cast<size_t>(std::max(maxTransfer_, 1));
  int32_t block = address / flash::kBlockSize;
  auto offset = static_cast<size_t>(address % flash::kBlockSize);
  size_t written = 0;
  while (written < total) {
    ReportProgress(withStatus, written, total);
    if (!link_.LoadBlock(block, errMsg)) return false;
    const size_t blockEnd = std::min(total, written + (flash::kBlockSize - offset));
    while (written < blockEnd) {
      const size_t chunk = std::min(transfer, blockEnd - written);
      if (!link_.WriteBuffer(static_cast<int32_t>(offset), image.data() + written,
                             static_cast<int32_t>(chunk), errMsg)) {
        return false;
      }
      written += chunk;
      offset += chunk;
      // The last chunk of a block is not reported here: the next block's first report gives the
      // same figure, and after the final block 100 is not sent.
      if (written < blockEnd) ReportProgress(withStatus, written, total);
    }
    if (!link_.EraseBlock(block, errMsg) || !link_.SaveBlock(block, errMsg)) return false;
    ++block;
    offset = 0;
  }
  return true;
}

// Marks the entry deleted in memory, which frees its slot for SaveFileToFlash. No channel is
// needed.
bool cls_QVxxxxFlash2::DeleteFile(int32_t FileType, int32_t FileNumber, std::string& ErrorMessage) {
  ErrorMessage.clear();
  const QvDsp1Routines* dsp = Dsp(ErrorMessage);
  if (!dsp) return false;
  const int32_t id = dsp->bOR32(FileType, FileNumber);
  for (auto& e : directory_) {
    if (e.live && e.id == id) {
      e.live = false;
      return true;
    }
  }
  ErrorMessage = "Unable to located specified file to delete";
  return false;
}

// ItemNum is a position from 0 in items_, not an item id. Deleted items keep their positions and
// are told apart by ItemStatus.
bool cls_QVxxxxFlash2::GetFileItem(int32_t ItemNum, int32_t& ItemId, int32_t& ItemLength,
                                   int32_t& ItemType, std::string& ItemData, int32_t& ItemStatus,
                                   std::string& ErrorMessage) {
  ErrorMessage.clear();
  if (ItemNum < 0 || static_cast<size_t>(ItemNum) >= items_.size()) {
    ErrorMessage = "Invalid item entry number specified";
    return false;
  }
  const FlashItem& item = items_[static_cast<size_t>(ItemNum)];
  ItemId = item.id;
  ItemLength = item.length;
  ItemType = item.type;
  ItemData = item.data;
  ItemStatus = item.live ? flash::kLive : flash::kDeleted;
  return true;
}

// Changes the current file in memory, as DeleteFileItem does; the unit gets the result with
// SaveFileToFlash.
void cls_QVxxxxFlash2::AddFileItem(int32_t ItemId, int32_t ItemType, const std::string& ItemData) {
  AddItem(items_, ItemId, ItemType, ItemData);
}

void cls_QVxxxxFlash2::DeleteFileItem(int32_t ItemId) {
  DeleteItem(items_, ItemId);
}

// Counts from the directory in memory, so saves and deletions not yet written by SaveDirectory are
// included.
void cls_QVxxxxFlash2::GetSpaceLeft(int32_t& TotalBytes, int32_t& FreeBytes) {
  TotalBytes = flash::kFileAreaBytes;
  FreeBytes = DirectoryFreeBytes(directory_);
}

}  // namespace qv
