/*
 * Writes a flash file as text and reads it back. Reading moves a single cursor through the text,
 * taking number fields up to a delimiter and item data by its announced length, so data may itself
 * contain commas and line ends. The first fault stops the parse with a description, and whatever
 * was complete by then stays in the result.
 */
#include "flash_text_form.h"

#include <limits>

#include "flash_layout.h"

namespace qv {
namespace {

constexpr const char* kPastEnd = "Input past end of file";
constexpr const char* kNotNumber = "Type mismatch";
constexpr const char* kTooLarge = "Overflow";
constexpr const char* kBadLength = "Invalid procedure call or argument";

// Holds a view, so the text must outlive the reader. pos_ never exceeds the size of the text,
// which keeps the subtraction in Characters from wrapping.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // A decimal field ended by a comma, a line end or the end of the text.
  bool Number(int32_t& value, std::string& description) {
    while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
    // No text left is reported as past the end, whereas an empty field before a delimiter is a
    // type mismatch.
    if (pos_ >= text_.size()) return Fail(kPastEnd, description);
    size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] != ',' && text_[pos_] != '\r' &&
           text_[pos_] != '\n') {
      ++pos_;
    }
    std::string_view field = text_.substr(start, pos_ - start);
    while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
    // The cursor moves past the delimiter before the field is judged.
    SkipDelimiter();
    size_t digits = (!field.empty() && (field[0] == '-' || field[0] == '+')) ? 1 : 0;
    // True for an empty field and for a sign alone.
    if (digits == field.size()) return Fail(kNotNumber, description);
    int64_t magnitude = 0;
    for (size_t i = digits; i < field.size(); ++i) {
      if (field[i] < '0' || field[i] > '9') return Fail(kNotNumber, description);
      magnitude = magnitude * 10 + (field[i] - '0');
      // Allows 2147483648, one above the largest value, because -2147483648 is valid. Testing
      // after each digit also keeps a long run of digits from overflowing magnitude.
      if (magnitude > int64_t{std::numeric_limits<int32_t>::max()} + 1) {
        return Fail(kTooLarge, description);
      }
    }
    int64_t v = field[0] == '-' ? -magnitude : magnitude;
    // Catches 2147483648 without a minus sign.
    if (v > std::numeric_limits<int32_t>::max()) return Fail(kTooLarge, description);
    value = static_cast<int32_t>(v);
    return true;
  }

  // Takes exactly count characters or none; on a fault the cursor stays where it was.
  bool Characters(int32_t count, std::string& out, std::string& description) {
    if (count < 0) return Fail(kBadLength, description);
    if (static_cast<size_t>(count) > text_.size() - pos_) return Fail(kPastEnd, description);
    out.assign(text_.substr(pos_, static_cast<size_t>(count)));
    pos_ += static_cast<size_t>(count);
    return true;
  }

  // Skips the two characters of a line end (fewer at the end of the text).
  void SkipLineEnd() { pos_ = std::min(pos_ + 2, text_.size()); }

 private:
  // Takes CR LF as one delimiter; a comma, a lone CR or a lone LF is one character.
  void SkipDelimiter() {
    if (pos_ >= text_.size()) return;
    if (text_[pos_] == '\r') {
      ++pos_;
      if (pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
    } else {
      ++pos_;
    }
  }

  static bool Fail(const char* what, std::string& description) {
    description = what;
    return false;
  }

  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace

std::string FormatTextForm(int32_t fileId, const std::vector<FlashItem>& items) {
  std::string text = std::to_string(fileId) + "\r\n" + std::to_string(items.size()) + "\r\n";
  for (const auto& item : items) {
    text += std::to_string(item.id) + "," +
            std::to_string(item.live ? flash::kLive : flash::kDeleted) + "," +
            std::to_string(item.type) + "," + std::to_string(item.data.size()) + "\r\n";
    text += item.data + "\r\n";
  }
  return text;
}

bool ParseTextForm(std::string_view text, TextFormFile& file, std::string& description) {
  Reader in(text);
  int32_t id = 0;
  if (!in.Number(id, description)) return false;
  // Set at once, so the caller can use the identifier even if a later field is faulty.
  file.hasId = true;
  file.id = id;
  int32_t count = 0;
  if (!in.Number(count, description)) return false;
  // The announced count only limits the loop and reserves no memory, so a count too large ends in
  // a past-end fault. Zero or a negative count gives no items and succeeds.
  for (int32_t i = 0; i < count; ++i) {
    TextFormItem item;
    int32_t dataLength = 0;
    if (!in.Number(item.id, description) || !in.Number(item.status, description) ||
        !in.Number(item.type, description) || !in.Number(dataLength, description) ||
        !in.Characters(dataLength, item.data, description)) {
      return false;
    }
    // The line end after the last item's data may be missing.
    in.SkipLineEnd();
    // Reached only with all five parts read, so a partly read item is not kept.
    file.items.push_back(std::move(item));
  }
  return true;
}

}  // namespace qv
