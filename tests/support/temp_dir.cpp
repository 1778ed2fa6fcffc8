/*
 * Makes a folder with a random name and deletes it with its contents when the object dies; the
 * fixture puts the program's folder roots inside one and restores the former roots after each
 * test.
 */
#include "temp_dir.h"

#include <fstream>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace qv::test {

TempDir::TempDir() {
  std::random_device rd;
  for (;;) {
    path_ = fs::temp_directory_path() / ("qvtest-" + std::to_string(rd()));
    // False means that the name is taken already, so another number is drawn.
    if (fs::create_directory(path_)) break;
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  // A test may have taken rights away, which would stop the removal. The top folder comes first,
  // since the walk has to read it.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  for (auto& e : fs::recursive_directory_iterator(path_, ec)) {
    if (e.is_directory(ec))
      fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
}

std::string TempDir::write(const std::string& relative, const std::string& content) const {
  fs::path p = path_ / relative;
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
  return p.string();
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void AppFoldersTest::SetUp() {
  saved_ = GetFolderRoots();
  SetFolderRoots({temp_.str() + "/local", temp_.str() + "/install"});
}

void AppFoldersTest::TearDown() {
  SetFolderRoots(saved_);
}

}  // namespace qv::test
