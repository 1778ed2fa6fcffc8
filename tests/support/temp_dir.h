// A temporary folder that lives as long as the object, and a fixture that points the program's
// per-user and installation folders into one.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app_folders.h"

namespace qv::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  // Writes a file below the folder (parents created) and returns its path.
  std::string write(const std::string& relative, const std::string& content) const;

 private:
  std::filesystem::path path_;
};

std::string ReadFile(const std::string& path);

// Every test of this fixture sees fresh per-user and installation folders.
class AppFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  TempDir temp_;
  FolderRoots saved_;
};

}  // namespace qv::test
