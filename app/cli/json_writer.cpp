#include "json_writer.h"

namespace qv::cli {
namespace {

void AppendEscaped(std::string& out, std::string_view latin1) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char c : latin1) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '\b':
        out += "\\b";
        continue;
      case '\f':
        out += "\\f";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\t':
        out += "\\t";
        continue;
      default:
        break;
    }
    if (byte < 0x20) {
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else if (byte < 0x80) {
      out += c;
    } else {
      out += static_cast<char>(0xC0 | (byte >> 6));
      out += static_cast<char>(0x80 | (byte & 0x3F));
    }
  }
  out += '"';
}

}  // namespace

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
  AppendEscaped(out_, name);
  out_ += ": ";
  afterKey_ = true;
  return *this;
}

void JsonWriter::String(std::string_view latin1) {
  beginValue();
  AppendEscaped(out_, latin1);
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
