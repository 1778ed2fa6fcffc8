#include "scratch.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app_folders.h"
#include "check.h"
#include "prompts.h"

namespace fs = std::filesystem;

namespace qv::fuzz {

Scratch& Scratch::Get() {
  static Scratch scratch;
  return scratch;
}

Scratch::Scratch() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qvfuzz-XXXXXX";
  Require(mkdtemp(pattern.data()) != nullptr, "scratch cage created");
  cage_ = pattern;
  path_ = cage_ + "/scratch";
  fs::create_directory(path_);
}

// Runs at a normal exit; run.sh clears what a crashed run leaves in its own TMPDIR.
Scratch::~Scratch() {
  std::error_code ec;
  fs::remove_all(cage_, ec);
}

void Scratch::Reset(bool appFolders) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(path_, ec)) fs::remove_all(entry.path(), ec);
  if (!appFolders) return;
  SetFolderRoots({path_ + "/user", path_ + "/install"});
  ScriptedPrompts prompts;
  Require(CreateAllAppFolders(prompts), "program folders created");
}

std::string Scratch::Write(std::string_view relative, std::string_view data) const {
  const fs::path file = fs::path(path_) / relative;
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  Require(static_cast<bool>(out), "scratch file written");
  return file.string();
}

void Scratch::RequireContained() const {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(cage_, ec)) {
    Require(entry.path().string() == path_, "nothing written beside the scratch folder");
  }
  for (auto it = fs::recursive_directory_iterator(path_, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    Require(!it->is_symlink(ec), "no symbolic link created");
  }
}

}  // namespace qv::fuzz
