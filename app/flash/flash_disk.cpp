// The disk side of the flash file system object: the text form, application object files and
// the comparison of the current file with a disk file.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "app_object_file.h"
#include "file_read.h"
#include "flash_compare.h"
#include "flash_layout.h"
#include "flash_text_form.h"
#include "qvxxxx_flash2.h"
#include "text.h"

namespace qv {
namespace {

constexpr const char* kReadFault = "Error in reading file info:  ";

// A flash file's text form takes at most two characters a byte of the file area, plus its item
// lines; twice that is ample for any file a flash can hold.
constexpr uint64_t kMaxTextFormBytes = 4 * uint64_t{flash::kFileAreaBytes};

// Succeeds only when every byte was written and the close went well, since buffered data may reach
// the disk as late as fclose. Opening with "wb" empties an existing file first, so a failed write
// can leave a shortened one behind.
bool WriteWholeFile(const std::string& path, const std::string& text, std::string& description) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    description = std::strerror(errno);
    return false;
  }
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // Saved before fclose, which may set errno itself.
  int error = errno;
  // The close runs whatever the write did, so the handle is released. Its own error counts only
  // when the write succeeded; otherwise the earlier error is the one reported.
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (!ok) description = std::strerror(error);
  return ok;
}

bool LastModifiedText(const std::string& path, std::string& text, std::string& description) {
  std::error_code ec;
  const auto stamp = std::filesystem::last_write_time(path, ec);
  if (ec) {
    description = ec.message();
    return false;
  }
  // The file clock may count from another epoch than the system clock, so the stamp is converted
  // before it becomes a time_t.
  const std::time_t t =
      std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(stamp));
  std::tm local{};
  localtime_r(&t, &local);
  text = FormatAppFileDate(local);
  return true;
}

}  // namespace

// Hands the whole item list to FormatTextForm, so items marked deleted are written as well, with
// their status.
bool cls_QVxxxxFlash2::CopyFileToDisk(const std::string& FileName, std::string& ErrorMessage) {
  ErrorMessage.clear();
  std::string description;
  if (!WriteWholeFile(FileName, FormatTextForm(currentId_, items_), description)) {
    ErrorMessage = "Error in saving file to disk:  " + description;
    return false;
  }
  return true;
}

// Adds the file's items to the given list by the rules of ItemAdder: when an identifier comes
// twice, the later entry replaces the type and data of the earlier one and keeps its place.
bool cls_QVxxxxFlash2::ReadTextFormFile(const std::string& path, std::vector<FlashItem>& items,
                                        std::string& errMsg) {
  std::string text, description;
  if (ReadRegularFile(path, kMaxTextFormBytes, text, description) != FileReadFault::None) {
    errMsg = kReadFault + description;
    return false;
  }
  TextFormFile file;
  const bool complete = ParseTextForm(text, file, description);
  // Identifier and items are taken over before the result of the parse is checked. A file cut off
  // in its third item therefore still sets currentId_ and adds the first two, and then returns
  // false.
  if (file.hasId) currentId_ = file.id;
  ItemAdder adder(items);
  for (const auto& item : file.items) {
    // Status 0 alone drops an item; -1 and any other number count as live.
    if (item.status != flash::kDeleted) adder.Add(item.id, item.type, item.data);
  }
  if (!complete) {
    errMsg = kReadFault + description;
    return false;
  }
  return true;
}

// The old items go before the file is read, so a failed load does not bring them back. FileType
// and FileNumber are set once the routines are bound, even after a read fault. For identifier
// 0x10005 they become 0x10000 and 5.
bool cls_QVxxxxFlash2::LoadFileFromDisk(const std::string& FilePath, std::string& ErrorMessage,
                                        int32_t& FileType, int32_t& FileNumber) {
  ErrorMessage.clear();
  items_.clear();
  const bool read = ReadTextFormFile(FilePath, items_, ErrorMessage);
  // Kept apart from ErrorMessage so that a missing library does not hide an earlier read fault.
  std::string dspError;
  const QvDsp1Routines* dsp = Dsp(dspError);
  if (!dsp) {
    if (read) ErrorMessage = dspError;
    return false;
  }
  FileType = dsp->bAND32(currentId_, flash::kTypeMask);
  FileNumber = dsp->bAND32(currentId_, flash::kNumberMask);
  return read;
}

// Everything that can fail comes before items_ is cleared, so after a false result the current
// file is still the one held before the call.
bool cls_QVxxxxFlash2::LoadAppFileFromDisk(int32_t FileNum, const std::string& Title,
                                           const std::string& FileTitle,
                                           const std::string& FilePath, std::string& ErrorMessage) {
  ErrorMessage.clear();
  std::string date, text, description;
  // The file is read only if its date was obtained, so description belongs to whichever step
  // failed.
  if (!LastModifiedText(FilePath, date, description) ||
      ReadRegularFile(FilePath, kMaxObjectFileBytes, text, description) != FileReadFault::None) {
    ErrorMessage = kReadFault + description;
    return false;
  }
  const std::optional<std::string> program = ExtractProgramDigits(text);
  if (!program) {
    ErrorMessage = kReadFault + ProgramTooLargeText();
    return false;
  }
  const QvDsp1Routines* dsp = Dsp(ErrorMessage);
  if (!dsp) return false;
  items_.clear();
  // Identifiers 0, 1 and 2 hold title, file title and date as type 3 text; identifier 10 holds the
  // program as type 5 digit pairs. The order of these calls is the order of the items in a file
  // image.
  AddItem(items_, 0, 3, Title);
  AddItem(items_, 1, 3, FileTitle);
  AddItem(items_, 2, 3, date);
  AddItem(items_, 10, 5, *program);
  // File number 5 gives identifier 0x10005. The number must fit the lower 16 bits, or it would
  // alter the type half.
  currentId_ = dsp->bOR32(flash::kAppFileType, FileNum);
  return true;
}

// False covers both a difference and an unreadable file; DifferenceMessage tells them apart.
bool cls_QVxxxxFlash2::CompareFile(const std::string& CompareFileNameOnDisk,
                                   std::string& DifferenceMessage) {
  return CompareWithDiskFile(CompareFileNameOnDisk, DifferenceMessage) == CompareOutcome::Same;
}

cls_QVxxxxFlash2::CompareOutcome cls_QVxxxxFlash2::CompareWithDiskFile(const std::string& path,
                                                                       std::string& message) {
  message.clear();
  const std::string bareName = BareName(path);
  // The bare name selects the form: with ".x" anywhere in it the file is compared as object text,
  // otherwise as the text form.
  if (FindNoCase(bareName, ".x") == std::string::npos) {
    std::vector<FlashItem> disk;
    if (!ReadTextFormFile(path, disk, message)) return CompareOutcome::Unreadable;
    message = CompareItemLists(disk, items_);
  } else {
    std::string text, description;
    switch (ReadRegularFile(path, kMaxObjectFileBytes, text, description)) {
      case FileReadFault::Open:
        message = "Unable to open " + path + " - " + description;
        return CompareOutcome::Unreadable;
      case FileReadFault::Read:
        message = "Unable to read " + path + " - " + description;
        return CompareOutcome::Unreadable;
      case FileReadFault::None:
        break;
    }
    const std::optional<std::string> program = ExtractProgramDigits(text);
    if (!program) {
      message = "Unable to read " + path + " - " + ProgramTooLargeText();
      return CompareOutcome::Unreadable;
    }
    message = CompareProgram(items_, *program, bareName);
  }
  // The compare functions report equality by an empty message, so any text they return counts as a
  // difference.
  return message.empty() ? CompareOutcome::Same : CompareOutcome::Different;
}

}  // namespace qv
