/*
 * Keeps one private folder tree per process and uses inotify to learn whether an input touched it.
 * Reset empties and lays out the tree, then renews the watches. Changed turns queued events into a
 * flag that both Reset and RequireContained consult, so an input that wrote nothing skips the
 * cleaning and the walk.
 */
#include "scratch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app_folders.h"
#include "check.h"
#include "prompts.h"

namespace fs = std::filesystem;

namespace qv::fuzz {

namespace {

constexpr uint32_t kChanges = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM |
                              IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

}  // namespace

Scratch& Scratch::Get() {
  static Scratch scratch;
  return scratch;
}

Scratch::Scratch() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qvfuzz-XXXXXX";
  // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards.
  Require(mkdtemp(pattern.data()) != nullptr, "scratch cage created");
  cage_ = pattern;
  path_ = cage_ + "/scratch";
  fs::create_directory(path_);
}

// Runs at a normal exit; run.sh clears what a crashed run leaves in its own TMPDIR.
Scratch::~Scratch() {
  if (watch_ >= 0) close(watch_);
  std::error_code ec;
  fs::remove_all(cage_, ec);
}

// The descriptor does not block, so read fails at once when no event is queued. The flag stays set
// until WatchEveryFolder clears it.
bool Scratch::Changed() {
  char events[4096];
  while (!changed_ && watch_ >= 0 && read(watch_, events, sizeof events) > 0) changed_ = true;
  return changed_;
}

void Scratch::WatchEveryFolder() {
  if (watch_ >= 0) close(watch_);
  watch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  Require(watch_ >= 0, "scratch folders watched");
  // A watch covers one folder, not its subfolders, so each gets its own; the one on the cage
  // notices files written beside the scratch folder.
  inotify_add_watch(watch_, cage_.c_str(), kChanges);
  inotify_add_watch(watch_, path_.c_str(), kChanges);
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(path_, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec)) inotify_add_watch(watch_, it->path().c_str(), kChanges);
  }
  changed_ = false;
}

void Scratch::Reset(bool appFolders) {
  // layout_ is empty before the first call and equals neither true nor false, so that call does
  // the full layout.
  if (layout_ == appFolders && !Changed()) return;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(path_, ec)) fs::remove_all(entry.path(), ec);
  if (appFolders) {
    SetFolderRoots({path_ + "/user", path_ + "/install"});
    ScriptedPrompts prompts;
    Require(CreateAllAppFolders(prompts), "program folders created");
  }
  layout_ = appFolders;
  // Comes last, so that the events of the layout itself are not taken for changes made by an
  // input.
  WatchEveryFolder();
}

std::string Scratch::Write(std::string_view relative, std::string_view data) {
  const fs::path file = fs::path(path_) / relative;
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  Require(static_cast<bool>(out), "scratch file written");
  return file.string();
}

void Scratch::RequireContained() {
  if (!Changed()) return;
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
