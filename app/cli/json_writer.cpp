/*
 * Appends JSON pieces to the caller's string, while a stack with one flag per open array or object
 * decides where commas, line ends and indents go.
 */
#include "json_writer.h"

#include "utf8_text.h"

namespace qv::cli {

void JsonWriter::indent() {
  out_.append(4 * open_.size(), ' ');
}

void JsonWriter::beginItem() {
  if (open_.empty()) return;
  if (open_.back()) out_ += ",\n";
  open_.back() = true;
  indent();
}

void JsonWriter::beginValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  beginItem();
}

// Needs an open array or object. The level is popped before the indent, so the bracket lines up
// with the line that opened it; an empty one needs no extra line end, since its opening wrote one.
void JsonWriter::end(char close) {
  const bool hadItems = open_.back();
  open_.pop_back();
  if (hadItems) out_ += '\n';
  indent();
  out_ += close;
  if (open_.empty()) out_ += '\n';
}

void JsonWriter::BeginObject() {
  beginValue();
  out_ += "{\n";
  open_.push_back(false);
}

void JsonWriter::EndObject() {
  end('}');
}

void JsonWriter::BeginArray() {
  beginValue();
  out_ += "[\n";
  open_.push_back(false);
}

void JsonWriter::EndArray() {
  end(']');
}

JsonWriter& JsonWriter::Key(std::string_view name) {
  beginItem();
  AppendJsonString(name, out_);
  out_ += ": ";
  afterKey_ = true;
  return *this;
}

void JsonWriter::String(std::string_view latin1) {
  beginValue();
  AppendJsonString(latin1, out_);
}

void JsonWriter::Int(int64_t value) {
  beginValue();
  out_ += std::to_string(value);
}

void JsonWriter::Bool(bool value) {
  beginValue();
  out_ += value ? "true" : "false";
}

}  // namespace qv::cli
