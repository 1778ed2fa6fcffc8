/*
 * Reads, extracts and creates flat ZIP archives through libzip, and derives archive names and file
 * lists from firmware versions. Extraction checks each entry's name and size limit before
 * ExtractEntry copies it in blocks, counting the real bytes. Creation checks the sources first,
 * builds a temporary file beside the target and renames it at the end. ArchiveFileList produces
 * the CR LF list that A_CreateArchive splits again. Failures come back as false with a message,
 * not as exceptions from libzip.
 */
#include "archive.h"

#include <zip.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include "device_types.h"
#include "firm_version.h"
#include "folder_files.h"
#include "text.h"

namespace fs = std::filesystem;

namespace qv {
namespace {

std::string ComponentError(zip_error_t* error) {
  return std::string(zip_error_strerror(error)) + " [" + std::to_string(zip_error_code_zip(error)) +
         "]";
}

// zip_open reports failure as a bare code, since there is no archive to ask; this wraps the code
// in an error object to get the same text format.
std::string ComponentError(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string message = ComponentError(&error);
  zip_error_fini(&error);
  return message;
}

std::string SystemError(const std::string& what, int number) {
  return what + ": " + std::strerror(number) + " [" + std::to_string(number) + "]";
}

bool IsBareEntryName(const std::string& name) {
  // The colon is refused as well because ArchiveEntryName treats it as a separator: "C:app.bin" is
  // not a bare name.
  return !name.empty() && !IsPathLikeName(name) && name.find(':') == std::string::npos;
}

// The largest size allowed for an entry; none when the entry may not be extracted.
std::optional<uint64_t> EntryLimit(const ArchiveLimits& limits, const std::string& name) {
  // With no per-entry list only the total applies. Otherwise the first name that matches decides.
  if (limits.entrySizes.empty()) return limits.maxTotalBytes;
  for (const auto& [entry, size] : limits.entrySizes) {
    if (EqualsNoCase(entry, name)) return size;
  }
  return std::nullopt;
}

struct ArchiveCloser {
  // zip_discard closes without writing anything back, which suits an archive opened for reading.
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

// Writes entry index to path, stopping as soon as more than maxBytes would be written.
bool ExtractEntry(zip_t* archive, zip_uint64_t index, const std::string& name,
                  const std::string& path, uint64_t maxBytes, uint64_t& written,
                  std::string& errorMsg) {
  std::error_code ec;
  fs::remove(path, ec);  // never write through a link left in the folder
  zip_file_t* entry = zip_fopen_index(archive, index, 0);
  if (!entry) {
    errorMsg = ComponentError(zip_get_error(archive));
    return false;
  }
  // The x makes fopen fail if the path exists, so a file or link that appears after the removal
  // above is not opened.
  std::FILE* out = std::fopen(path.c_str(), "wbx");
  if (!out) {
    errorMsg = SystemError("Cannot create " + path, errno);
    zip_fclose(entry);
    return false;
  }
  char buffer[65536];
  uint64_t entryBytes = 0;
  for (;;) {
    const zip_int64_t n = zip_fread(entry, buffer, sizeof buffer);
    if (n < 0) {
      errorMsg = ComponentError(zip_file_get_error(entry));
      break;
    }
    if (n == 0) break;
    entryBytes += static_cast<uint64_t>(n);
    // Checked before the block is written, so the file on disk does not grow past maxBytes even
    // when the archive declares a smaller size.
    if (entryBytes > maxBytes) {
      errorMsg =
          "Archive entry '" + name + "' is larger than " + std::to_string(maxBytes) + " bytes";
      break;
    }
    if (std::fwrite(buffer, 1, static_cast<size_t>(n), out) != static_cast<size_t>(n)) {
      errorMsg = SystemError("Cannot write " + path, errno);
      break;
    }
  }
  zip_fclose(entry);
  // Buffered data may reach the disk only at this point, so a full disk can first show here. An
  // earlier error keeps its message.
  if (std::fclose(out) != 0 && errorMsg.empty())
    errorMsg = SystemError("Cannot write " + path, errno);
  // An empty message is the sign of success, so the caller must pass errorMsg in empty;
  // A_ReadArchive clears it at its start.
  if (!errorMsg.empty()) {
    fs::remove(path, ec);
    return false;
  }
  // Only completed entries count towards the total.
  written += entryBytes;
  return true;
}

// A name beside the archive that no other writer uses: hidden, with the process and a counter.
std::string PartialPath(const std::string& archivePath) {
  // The process number keeps processes apart and the atomic counter keeps threads apart: process
  // 1234 writing fw.zip first uses ".fw.zip.1234.0.part".
  static std::atomic<unsigned> counter{0};
  const fs::path path(archivePath);
  const std::string name = "." + path.filename().string() + "." + std::to_string(getpid()) + "." +
                           std::to_string(counter++) + ".part";
  return (path.parent_path() / name).string();
}

}  // namespace

// fileList is an input when extracting and an output when listing. The first failing entry ends
// the run; files extracted before it stay in destFolder.
bool A_ReadArchive(const std::string& archivePath, std::string destFolder, std::string& fileList,
                   std::string& errorMsg, bool listOnly, const ArchiveLimits& limits) {
  errorMsg.clear();
  std::error_code ec;
  if (!fs::exists(archivePath, ec)) {
    errorMsg = "The specified file '" + archivePath + "' does not exist.";
    return false;
  }
  // An empty folder stays empty, so the entries then go to the current directory and not to the
  // root.
  if (!destFolder.empty() && !destFolder.ends_with('/')) destFolder += '/';
  const std::vector<std::string> wanted =
      fileList.empty() ? std::vector<std::string>() : Split(fileList, kCrLf);
  int code = 0;
  Archive archive(zip_open(archivePath.c_str(), ZIP_RDONLY, &code));
  if (!archive) {
    errorMsg = ComponentError(code);
    return false;
  }
  std::string names;
  uint64_t written = 0;
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    const char* raw = zip_get_name(archive.get(), index, ZIP_FL_ENC_RAW);
    if (!raw) {
      errorMsg = ComponentError(zip_get_error(archive.get()));
      return false;
    }
    const std::string name = raw;
    // The content of a firmware archive is flat: anything else could write outside the folder.
    if (!IsBareEntryName(name)) {
      errorMsg = "Archive entry '" + name + "' is not a plain file name";
      return false;
    }
    if (!names.empty()) names += kCrLf;
    names += name;
    if (listOnly) continue;
    const bool isWanted =
        wanted.empty() || std::any_of(wanted.begin(), wanted.end(),
                                      [&](const std::string& w) { return EqualsNoCase(w, name); });
    if (!isWanted) continue;
    const auto entryLimit = EntryLimit(limits, name);
    // An entry without a limit is skipped, not reported as an error.
    if (!entryLimit) continue;
    // Cannot wrap below zero, because each extracted entry was itself held to the room left. With
    // a total of 256 MiB, 250 already written and an entry limit of 10, room is 6 and maxBytes
    // becomes 6.
    const uint64_t room = limits.maxTotalBytes - written;
    const uint64_t maxBytes = std::min(*entryLimit, room);
    zip_stat_t stat;
    // Refuses an oversized entry before a file is created. The declared size may be absent or
    // wrong, so ExtractEntry still counts.
    if (zip_stat_index(archive.get(), index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) &&
        stat.size > maxBytes) {
      errorMsg =
          "Archive entry '" + name + "' is larger than " + std::to_string(maxBytes) + " bytes";
      return false;
    }
    if (!ExtractEntry(archive.get(), index, name, destFolder + name, maxBytes, written, errorMsg)) {
      return false;
    }
  }
  if (listOnly) fileList = names;
  return true;
}

bool A_CreateArchive(const std::string& archivePath, const std::string& fileList,
                     std::string& errorMsg, bool store) {
  errorMsg.clear();
  std::vector<std::string> paths;
  for (const std::string& piece : Split(fileList, kCrLf)) {
    std::string path = TrimSpaces(piece);
    // Blank pieces, such as the one after a trailing CR LF, are ignored.
    if (path.empty()) continue;
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
      errorMsg = "Source file '" + path + "' does not exist.";
      return false;
    }
    paths.push_back(std::move(path));
  }
  if (paths.empty()) {  // an archive without entries would not even be written
    errorMsg = "Source file '' does not exist.";
    return false;
  }
  // The archive is written aside in the same folder and renamed over an old one only when it is
  // complete, so a failed write (a full disk) leaves the old archive as it was.
  const std::string partPath = PartialPath(archivePath);
  std::error_code ec;
  int code = 0;
  // ZIP_EXCL makes the open fail if the temporary name is already taken.
  zip_t* archive = zip_open(partPath.c_str(), ZIP_CREATE | ZIP_EXCL, &code);
  if (!archive) {
    errorMsg = ComponentError(code);
    return false;
  }
  auto fail = [&](zip_error_t* error) {
    // The message is copied first: the error belongs to the archive, which zip_discard frees.
    errorMsg = ComponentError(error);
    zip_discard(archive);
    fs::remove(partPath, ec);
    return false;
  };
  for (const std::string& path : paths) {
    // Start 0 and length -1 mean the whole file. Its content is read during zip_close, so the
    // source files must stay in place until then.
    zip_source_t* source = zip_source_file(archive, path.c_str(), 0, -1);
    if (!source) return fail(zip_get_error(archive));
    // Without an overwrite flag a second file with the same bare name is an error, so a/x.bin and
    // b/x.bin cannot share an archive.
    const zip_int64_t index =
        zip_file_add(archive, ArchiveEntryName(path).c_str(), source, ZIP_FL_ENC_GUESS);
    if (index < 0) {
      // The archive takes over the source only when the add succeeds; until then it must be freed
      // here.
      zip_source_free(source);
      return fail(zip_get_error(archive));
    }
    if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                                 store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, store ? 0 : 9) != 0) {
      return fail(zip_get_error(archive));
    }
  }
  // The actual writing happens here. When it fails the archive stays open, so fail can still
  // discard it.
  if (zip_close(archive) != 0) return fail(zip_get_error(archive));
  fs::rename(partPath, archivePath, ec);
  if (ec) {
    // The code is read before the removal below overwrites ec.
    errorMsg = SystemError("Cannot rename " + partPath, ec.value());
    fs::remove(partPath, ec);
    return false;
  }
  return true;
}

// "C:\fw\app.bin" gives "app.bin"; a path that ends in a separator gives an empty name.
std::string ArchiveEntryName(const std::string& path) {
  const size_t pos = path.find_last_of("/\\:");
  return pos == std::string::npos ? path : path.substr(pos + 1);
}

// ID code AB, image 3 and release type beta end the name in "_AB_3_beta.zip"; without a release
// type it ends in "_AB_3.zip".
std::string ArchiveFileName(int32_t deviceType, const std::string& idCode, int32_t imageNumber,
                            const std::string& releaseType) {
  std::string name = DeviceTypeName(deviceType) + "_" + idCode + "_" + std::to_string(imageNumber);
  if (!releaseType.empty()) name += "_" + releaseType;
  return name + ".zip";
}

std::string ArchiveFileList(const clsFirmVersion& version) {
  const std::string& folder = version.prop_Path();
  std::string fileList = FindInFolder(folder, "setup.dat");
  // Setup files are numbered from 1. Size and date are only there to satisfy the call.
  for (int32_t i = 1; i <= version.prop_NumSetupFiles(); ++i) {
    int32_t size = 0;
    clsFirmVersion::FileTime date;
    fileList +=
        std::string(kCrLf) + FindInFolder(folder, version.A_GetSetupFileInfo(i, size, date));
  }
  return fileList;
}

}  // namespace qv
