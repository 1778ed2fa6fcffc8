// Small builders for setup.dat texts and version folders on disk.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace qv::test {

// A setup.dat text as an ordered list of sections; each change returns a changed copy.
class SetupText {
 public:
  // A healthy QV-3310 version "0001" image 12 with boot.x (100 bytes), main.x (200) and
  // init.apf (50).
  static SetupText Valid();
  // Valid() for another device, ID code and image number.
  static SetupText For(const std::string& model, const std::string& id, int image);

  SetupText with(const std::string& section, const std::string& body) const;
  SetupText without(const std::string& section) const;
  SetupText plus(const std::string& section, const std::string& body) const;
  // Replaces the DEVICE line of key.
  SetupText device(const std::string& key, const std::string& value) const;
  std::string str() const;
  // The FILES entries (name, size) of the text.
  std::vector<std::pair<std::string, int>> files() const;

 private:
  std::vector<std::pair<std::string, std::string>> sections_;
};

// Writes setup.dat and every listed file with its listed length into folder (created).
void WriteVersionFolder(const std::string& folder, const SetupText& text);

// Runs a shell command; its exit code and standard output.
std::pair<int, std::string> RunCommand(const std::string& command);

// Appends text to a file (created when missing).
void AppendToFile(const std::string& path, const std::string& text);

}  // namespace qv::test
