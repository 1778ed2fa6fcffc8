/*
 * Publishes the healthy firmware versions of a database as zip archives in a web folder, with a
 * versions.txt that lists them. PublishMirror checks the options, then Publisher::run packs the
 * archives, writes the list and deletes archives no longer published. Both archives and list go
 * through publishFile, which leaves identical content untouched and keeps signatures in step. What
 * was written, unchanged, skipped or removed gathers in the shared PublishResult, which keeps its
 * entries when a later step fails.
 */
#include "mirror_publisher.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>

#include "archive.h"
#include "device_types.h"
#include "file_read.h"
#include "firm_version.h"
#include "signed_files.h"
#include "text.h"
#include "version_db.h"
#include "version_number.h"
#include "web_address.h"

namespace qv {

namespace fs = std::filesystem;

namespace {

// 256 MiB. ReadWhole fails on anything larger, so a bigger archive stops the run.
constexpr uint64_t kMaxPublishedFile = 256ull << 20;

// Allows only characters that need no escaping in a URL, and refuses "." and ".." so that a
// segment cannot leave its folder.
bool IsPlainSegment(const std::string& s) {
  if (s.empty() || s == "." || s == "..") return false;
  for (char c : s) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

// The base as a URL prefix: "" for the root, else "/a/b" without a trailing "/"; nullopt when it
// is not made of plain folder names.
std::optional<std::string> BasePrefix(std::string base) {
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  // "/firmware//" has been cut to "/firmware" by now, and "/" counts as the root. An inner "//"
  // gives an empty segment and is refused below.
  if (base.empty() || base == "/") return std::string();
  if (base[0] != '/') return std::nullopt;
  for (const auto& segment : Split(std::string_view(base).substr(1), "/")) {
    if (!IsPlainSegment(segment)) return std::nullopt;
  }
  return base;
}

bool ReadWhole(const fs::path& path, std::string& content) {
  std::string description;
  return ReadRegularFile(path.string(), kMaxPublishedFile, content, description) ==
         FileReadFault::None;
}

// Writes beside the target and renames, so that a server never hands out half a file.
bool WriteWhole(const fs::path& path, const std::string& content, std::string& error) {
  // In the target's own folder, so the rename stays within one file system.
  const fs::path temp = path.string() + ".part";
  {
    // The inner block closes the stream before the file is renamed.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out.flush()) {
      error = "Cannot write " + temp.string();
      return false;
    }
  }
  std::error_code ec;
  fs::rename(temp, path, ec);
  if (ec) {
    error = "Cannot write " + path.string() + " - " + ec.message();
    fs::remove(temp, ec);
    return false;
  }
  return true;
}

class Publisher {
 public:
  // Keeps references to options and result, so both must outlive the Publisher.
  Publisher(const PublishOptions& options, PublishResult& result)
      : options_(options), result_(result), out_(options.outDir) {}

  bool run(const clsVersionDB& db, std::string& error) {
    // Dereferenced unchecked: PublishMirror has already refused a base that gives no prefix.
    const std::string prefix = *BasePrefix(options_.base);
    // The leading "/" is dropped because appending an absolute path would replace out_ instead of
    // extending it.
    const fs::path folder = out_ / prefix.substr(prefix.empty() ? 0 : 1);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
      error = "Cannot create " + folder.string() + " - " + ec.message();
      return false;
    }
    // One list for each device type 1 to 3, at index type - 1.
    std::string sections[3];
    std::set<std::string> published;
    // Folders, IDs and versions are counted from 1, hence the <= bounds.
    for (int32_t f = 1; f <= db.prop_NumDeviceFolders(); ++f) {
      for (int32_t i = 1; i <= db.prop_NumDeviceIDs(f); ++i) {
        for (int32_t v = 1; v <= db.prop_NumDeviceVersions(f, i); ++v) {
          const auto version = db.prop_DeviceVersion(f, i, v);
          if (!version || !version->prop_IsHealthy()) continue;
          const std::string name =
              ArchiveFileName(version->prop_DeviceType(), version->prop_IDCode(),
                              version->prop_ImageNumber(), version->prop_ReleaseType());
          const std::string path = prefix + "/" + name;
          // An unusable name is reported as skipped and does not fail the run. It is not added to
          // published, so removeStale may delete an older archive of that name.
          if (!IsSafeWebPath(path) || !IsPlainSegment(name)) {
            result_.skipped.push_back(name);
            continue;
          }
          if (!published.insert(name).second) continue;  // same name, other letter case
          if (!publishArchive(*version, folder / name, relative(prefix, name), error)) return false;
          sections[version->prop_DeviceType() - 1] += "Update=" + path + "\r\n";
        }
      }
    }
    // Written after the archives, so the new list never names one that is not yet in place. Stale
    // archives go last, so those the old list names stay until it is replaced.
    if (!publishFile(out_ / "versions.txt", "versions.txt", versionsText(sections), error)) {
      return false;
    }
    removeStale(folder, prefix, published);
    return true;
  }

 private:
  static std::string relative(const std::string& prefix, const std::string& name) {
    // "/firmware" and "a.zip" give "firmware/a.zip"; an empty prefix gives just "a.zip".
    return (prefix.empty() ? "" : prefix.substr(1) + "/") + name;
  }

  std::string versionsText(const std::string (&sections)[3]) const {
    std::string text;
    if (const auto& r = options_.newerRelease) {
      text += "[QV-Update]\r\nSoftVrs=" + r->version + "\r\nInfoPageURL=" + r->infoUrl +
              "\r\nDownloadURL=" + r->downloadUrl + "\r\n";
    }
    for (int32_t type = 1; type <= 3; ++type) {
      // A type with nothing published gets no heading.
      if (sections[type - 1].empty()) continue;
      text += "[" + DeviceTypeName(type) + "]\r\n" + sections[type - 1];
    }
    return text;
  }

  // Packs the version aside and keeps the old archive when the new one is the same bytes.
  bool publishArchive(const clsFirmVersion& version, const fs::path& target,
                      const std::string& shown, std::string& error) {
    const std::string temp = target.string() + ".part";
    if (!A_CreateArchive(temp, ArchiveFileList(version), error, false)) {
      error = "Cannot pack " + shown + " - " + error;
      return false;
    }
    std::string packed;
    if (!ReadWhole(temp, packed)) {
      error = "Cannot read " + temp;
      return false;
    }
    std::error_code ec;
    // Removed here because publishFile writes nothing when the bytes are unchanged, and
    // removeStale passes over names ending in ".part".
    fs::remove(temp, ec);
    return publishFile(target, shown, packed, error);
  }

  // Writes content to target unless it holds it already; signs it when a key is given and its
  // signature is missing or no longer fits.
  bool publishFile(const fs::path& target, const std::string& shown, const std::string& content,
                   std::string& error) {
    std::string old;
    // A target that is missing or cannot be read counts as different and is written anew.
    const bool same = ReadWhole(target, old) && old == content;
    if (!same) {
      if (!WriteWhole(target, content, error)) return false;
      result_.written.push_back(shown);
    } else {
      result_.unchanged.push_back(shown);
    }
    const fs::path signature = target.string() + kSignatureSuffix;
    std::error_code ec;
    if (!options_.signingKey) {
      // A signature of the old content would only make a keyed station refuse the new one.
      if (!same && fs::remove(signature, ec)) result_.removed.push_back(shown + kSignatureSuffix);
      return true;
    }
    std::string oldSignature;
    // Checked against the current key, so a changed key leads to a new signature even when the
    // content stayed the same.
    if (same && ReadWhole(signature, oldSignature) &&
        VerifyMinisign(content, oldSignature, {options_.signingKey->publicKey()}).valid) {
      return true;
    }
    const std::string comment = "timestamp:" + std::to_string(options_.timestamp) +
                                "\tfile:" + target.filename().string() + "\thashed";
    if (!WriteWhole(signature, SignMinisign(content, *options_.signingKey, comment), error)) {
      return false;
    }
    result_.written.push_back(shown + kSignatureSuffix);
    return true;
  }

  // Archives (and their signatures) of versions no longer in the database; other files stay.
  void removeStale(const fs::path& folder, const std::string& prefix,
                   const std::set<std::string>& published) {
    std::error_code ec;
    // If the folder cannot be listed, the error code makes this an empty loop and the run still
    // succeeds.
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
      std::string name = entry.path().filename().string();
      std::string archive = name;
      if (EndsWithNoCase(archive, kSignatureSuffix)) {
        // A signature is judged by its archive's name, so the two are kept or deleted together.
        archive.resize(archive.size() - std::string_view(kSignatureSuffix).size());
      }
      if (!entry.is_regular_file() || !EndsWithNoCase(archive, ".zip") ||
          published.count(archive)) {
        continue;
      }
      if (fs::remove(entry.path(), ec)) result_.removed.push_back(relative(prefix, name));
    }
  }

  const PublishOptions& options_;
  PublishResult& result_;
  fs::path out_;
};

}  // namespace

// Returns the first problem found, or "" when the options can be used.
std::string PublishOptionsProblem(const PublishOptions& options) {
  if (options.outDir.empty()) return "No output folder given";
  if (!BasePrefix(options.base)) {
    return "The base " + options.base + " is not a path of plain folder names (/firmware)";
  }
  if (const auto& r = options.newerRelease) {
    VersionNumber v;
    if (!ParseVersion(r->version, v)) {
      return "The release " + r->version + " is not a version (major.minor.revision)";
    }
    for (const std::string* url : {&r->infoUrl, &r->downloadUrl}) {
      // An empty address is accepted; only one that is given must be a web path.
      if (!url->empty() && !IsSafeWebPath(*url)) {
        return "The address " + *url + " is not a path on the web domain (/page.html)";
      }
    }
  }
  return "";
}

bool PublishMirror(const clsVersionDB& db, const PublishOptions& options, PublishResult& result,
                   std::string& error) {
  // Also clears an error left from an earlier call. The check must come before run, which relies
  // on a valid base.
  error = PublishOptionsProblem(options);
  if (!error.empty()) return false;
  return Publisher(options, result).run(db, error);
}

}  // namespace qv
