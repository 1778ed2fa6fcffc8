// JSON documents written piece by piece into a text, in the layout qvtool has always printed:
// four spaces of indent per level, "key": value, an empty array or object still on two lines,
// a line end after the document. Members come out in the order written. Text is the system's
// 8-bit text (Latin-1), written as UTF-8 with quotes, backslashes and control characters escaped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::cli {

class JsonWriter {
 public:
  // out: appended to; the caller may empty it between pieces to pass the document on in parts.
  explicit JsonWriter(std::string& out) : out_(out) {}

  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  // The name of the next member of the object being written; its value follows.
  JsonWriter& Key(std::string_view name);
  void String(std::string_view latin1);
  void Int(int64_t value);
  void Bool(bool value);

 private:
  // Separates the value from what came before it and indents it, unless it follows its key.
  void beginValue();
  void beginItem();
  void indent();
  void end(char close);

  std::string& out_;
  std::vector<bool> open_;  // per open array or object: whether it has an item yet
  bool afterKey_ = false;
};

}  // namespace qv::cli
