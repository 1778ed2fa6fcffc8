// Publishing the version database as a mirror: versions.txt (CR LF, the sections the web check
// reads) and one archive per healthy version, optionally each with a minisign signature beside
// it. Re-publishing updates the folder in place.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "minisign.h"

namespace qv {

class clsVersionDB;

struct NewerRelease {
  std::string version;  // major.minor.revision
  std::string infoUrl;
  std::string downloadUrl;
};

struct PublishOptions {
  std::string outDir;
  // The archives' folder on the web domain, also their folder under outDir; "/" for outDir
  // itself.
  std::string base = "/firmware";
  std::optional<NewerRelease> newerRelease;
  const MinisignSecretKey* signingKey = nullptr;
  int64_t timestamp = 0;  // seconds since 1970, for the signatures' trusted comments
};

struct PublishResult {
  std::vector<std::string> written;    // files (re)written, relative to outDir
  std::vector<std::string> unchanged;  // archives already up to date
  std::vector<std::string> removed;    // files of versions no longer published
  std::vector<std::string> skipped;    // archive names that cannot be web paths
};

// Why options cannot be published ("" when they can): a base or release path that is not a
// plain path, a release version that does not read.
std::string PublishOptionsProblem(const PublishOptions& options);

// Writes the mirror of db's healthy versions into options.outDir; false with the error.
bool PublishMirror(const clsVersionDB& db, const PublishOptions& options, PublishResult& result,
                   std::string& error);

}  // namespace qv
