// A private folder for targets whose readers touch the disk. It is created once per process as
// the only entry of a "cage" folder of its own; a target may check after each input that nothing
// was written beside it and that no symbolic link was created in it. The folders are watched, so
// that an input which wrote nothing costs neither a new layout nor a walk through the tree.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv::fuzz {

class Scratch {
 public:
  // The process's scratch folder (created on first use, removed at exit).
  static Scratch& Get();

  const std::string& path() const { return path_; }
  // Empties the folder; with appFolders, the program's per-user and installation folders are
  // created inside it. Nothing is done when it is laid out so and nothing changed since.
  void Reset(bool appFolders = false);
  // Writes a file below the folder (parents created) and returns its path.
  std::string Write(std::string_view relative, std::string_view data);
  // Stops the run when a file was written outside the folder or a link was created in it.
  void RequireContained();

 private:
  Scratch();
  ~Scratch();
  // Whether anything in the watched folders changed since the last layout.
  bool Changed();
  void WatchEveryFolder();

  std::string cage_;
  std::string path_;
  int watch_ = -1;
  bool changed_ = true;
  std::optional<bool> layout_;  // appFolders of the last layout
};

}  // namespace qv::fuzz
