// Firmware archives: any file listed, extracted within bounds into a folder of its own and
// imported into a version database in the scratch folder. A run fails when anything is written
// outside the scratch folder, a link is created, an extraction leaves anything but plain files
// directly in its folder, or a path that an entry's name points to elsewhere changes.
#include <zip.h>

#include <filesystem>

#include "app_folders.h"
#include "archive.h"
#include "check.h"
#include "scratch.h"
#include "version_db.h"

namespace fs = std::filesystem;
using namespace qv;
using qv::fuzz::Require;

namespace {

constexpr const char* kArchiveName = "QV-3310_0001_103.zip";

struct PathState {
  bool exists = false;
  uintmax_t size = 0;
  fs::file_time_type time{};
  bool operator==(const PathState&) const = default;
};

PathState StateOf(const fs::path& p) {
  std::error_code ec;
  PathState s;
  s.exists = fs::exists(fs::symlink_status(p, ec));
  if (s.exists) {
    s.size = fs::is_regular_file(p, ec) ? fs::file_size(p, ec) : 0;
    s.time = fs::last_write_time(p, ec);
  }
  return s;
}

// The paths outside dest that the archive's entry names would reach if taken as paths, with
// their state now. The names are read here with libzip itself, not through the code under test.
std::vector<std::pair<fs::path, PathState>> EscapeTargets(const std::string& archive,
                                                          const fs::path& dest) {
  std::vector<std::pair<fs::path, PathState>> targets;
  int code = 0;
  zip_t* zip = zip_open(archive.c_str(), ZIP_RDONLY, &code);
  if (!zip) return targets;
  const zip_int64_t count = zip_get_num_entries(zip, 0);
  for (zip_int64_t i = 0; i < count && targets.size() < 64; ++i) {
    const char* name = zip_get_name(zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    if (!name || !*name) continue;
    const fs::path target = (dest / name).lexically_normal();
    if (target.parent_path() != dest) targets.emplace_back(target, StateOf(target));
  }
  zip_discard(zip);
  return targets;
}

void RequireOnlyPlainFiles(const fs::path& folder) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    Require(entry.is_regular_file(ec) && !entry.is_symlink(ec),
            "an extraction makes plain files only, directly in its folder");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Scratch& scratch = fuzz::Scratch::Get();
  scratch.Reset(true);
  const std::string archive =
      scratch.Write(std::string("in/") + kArchiveName, fuzz::AsText(data, size));
  const fs::path dest = fs::path(scratch.path()) / "out";
  fs::create_directory(dest);
  const auto targets = EscapeTargets(archive, dest);

  std::string names, error;
  if (A_ReadArchive(archive, dest.string(), names, error, true)) {
    Require(fs::is_empty(dest), "listing writes nothing");
    std::string all;  // every entry
    ArchiveLimits limits;
    limits.maxTotalBytes = 1 << 20;
    A_ReadArchive(archive, dest.string(), all, error, false, limits);
    RequireOnlyPlainFiles(dest);
  }

  clsVersionDB db;
  db.A_LoadDatabase(GetAppFolder(AppFolderVersions), error);
  db.A_ImportVersionFromFile(archive, error);

  scratch.RequireContained();
  for (const auto& [path, before] : targets) {
    Require(StateOf(path) == before, "nothing changes where an entry name points outside");
  }
  return 0;
}
