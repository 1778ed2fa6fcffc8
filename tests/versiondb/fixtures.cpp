/*
 * Builds setup.dat texts section by section and writes them to disk with matching files. SetupText
 * keeps its sections in order, and its changing methods work on a copy, so a test can chain
 * changes from Valid() without affecting another. WriteVersionFolder takes both the text and the
 * file sizes from the same object, so they agree until a test damages the folder.
 */
#include "fixtures.h"

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "text.h"

namespace qv::test {

SetupText SetupText::Valid() {
  return For("QV-3310", "0001", 12);
}

SetupText SetupText::For(const std::string& model, const std::string& id, int image) {
  SetupText t;
  t.sections_ = {
      {"VERSION", "1"},
      {"DEVICE", "Type=" + model + "\r\nID=" + id + "\r\nIDName=Standard unit\r\nImage=" +
                     std::to_string(image) + "\r\nDisplayVersion=V1.2"},
      {"FILES", "boot.x|100\r\nmain.x|200\r\ninit.apf|50"},
      {"BOOT", "boot.x"},
      {"APPLICATION", "1|Main|main.x"},
      {"SCRIPT", "init.apf"},
      {"FINALIZE", "DISPLAY%Done"},
      {"NOTES", "Release notes"},
  };
  return t;
}

// Replaces the first section of that name where it stands, and appends a new one at the end when
// there is none.
SetupText SetupText::with(const std::string& section, const std::string& body) const {
  SetupText t = *this;
  for (auto& s : t.sections_) {
    if (s.first == section) {
      s.second = body;
      return t;
    }
  }
  t.sections_.emplace_back(section, body);
  return t;
}

SetupText SetupText::without(const std::string& section) const {
  SetupText t = *this;
  std::erase_if(t.sections_, [&](const auto& s) { return s.first == section; });
  return t;
}

// Appends even when the name is already there, which is how a text with a repeated section is
// made.
SetupText SetupText::plus(const std::string& section, const std::string& body) const {
  SetupText t = *this;
  t.sections_.emplace_back(section, body);
  return t;
}

// The "=" is part of the match, so the key ID changes "ID=0001" but not "IDName=Standard unit". A
// key with no line in DEVICE leaves the text as it was.
SetupText SetupText::device(const std::string& key, const std::string& value) const {
  for (const auto& s : sections_) {
    if (s.first != "DEVICE") continue;
    std::string body;
    for (const std::string& line : Split(s.second, "\r\n")) {
      if (!body.empty()) body += "\r\n";
      body += line.starts_with(key + "=") ? key + "=" + value : line;
    }
    return with("DEVICE", body);
  }
  return *this;
}

std::string SetupText::str() const {
  std::string out;
  for (const auto& s : sections_) {
    out += "[" + s.first + "]\r\n";
    // An empty body gives the bare header with no blank line after it.
    if (!s.second.empty()) out += s.second + "\r\n";
  }
  return out;
}

std::vector<std::pair<std::string, int>> SetupText::files() const {
  std::vector<std::pair<std::string, int>> files;
  for (const auto& s : sections_) {
    if (s.first != "FILES") continue;
    for (const std::string& line : Split(s.second, "\r\n")) {
      auto fields = Split(line, "|");
      // Lines without a size are skipped; a size that is not a number makes std::stoi throw.
      if (fields.size() >= 2) files.emplace_back(TrimSpaces(fields[0]), std::stoi(fields[1]));
    }
  }
  return files;
}

void WriteVersionFolder(const std::string& folder, const SetupText& text) {
  std::filesystem::create_directories(folder);
  // Binary mode keeps the \r\n line ends and the exact lengths on every platform.
  std::ofstream(folder + "/setup.dat", std::ios::binary) << text.str();
  for (const auto& [name, size] : text.files()) {
    std::string content(static_cast<size_t>(size), '\0');
    // The letters a to z repeat, so byte 26 is 'a' again and the content is the same on each run.
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + i % 26);
    std::ofstream(folder + "/" + name, std::ios::binary) << content;
  }
}

// The command goes through the shell, so callers quote their paths. The code is -1 when the pipe
// cannot be opened or the command did not exit normally.
std::pair<int, std::string> RunCommand(const std::string& command) {
  std::string output;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return {-1, output};
  char buffer[4096];
  // Reads to the end before pclose, so a long output cannot leave the command waiting on a full
  // pipe.
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  const int status = ::pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

void AppendToFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::app) << text;
}

}  // namespace qv::test
