/*
 * Keeps a list of typed items and converts it to and from the byte image stored on the device. An
 * image is a count word followed, for each live item, by identifier, type and length words and the
 * data bytes. The length is fixed when an item is added, and encoding later has to fill exactly
 * that many bytes. Deleted items stay in the list but are left out of sizes and images.
 */
#include "flash_items.h"

#include "flash_bytes.h"
#include "flash_layout.h"
#include "number.h"

namespace qv {
namespace {

constexpr size_t kTextPadding = 70;
constexpr int32_t kTextLimit = 64;

// A character that is no hexadecimal digit counts as 0 instead of failing.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

// Appends exactly L bytes for the item; false when its data cannot fill them.
bool EncodeItemData(const FlashItem& item, std::vector<uint8_t>& out) {
  const int32_t L = item.length;
  const std::string& d = item.data;
  switch (item.type) {
    case 1:
      if (L != 4) return false;
      flash::AppendWord(out, ItemNumber(d));
      return true;
    case 2:
    case 3: {
      // L may exceed the text by the padding at most; beyond that the copy below would run past
      // the end of padded.
      if (L < 0 || static_cast<size_t>(L) > d.size() + kTextPadding) return false;
      std::string padded = d + std::string(kTextPadding, ' ');
      size_t start = out.size();
      out.insert(out.end(), padded.begin(), padded.begin() + L);
      // Short texts end in a zero byte: "abc" with L 4 becomes a, b, c, 0. From L 64 on, the last
      // byte is left as copied.
      if (L > 0 && L < kTextLimit) out[start + L - 1] = 0;
      return true;
    }
    case 4:
      // Unlike types 2 and 3 this text is not padded: the data must supply L - 1 characters, and
      // the zero byte is added after them.
      if (L < 1 || static_cast<size_t>(L - 1) > d.size()) return false;
      out.insert(out.end(), d.begin(), d.begin() + (L - 1));
      out.push_back(0);
      return true;
    case 5:
      if (L < 0) return false;
      for (int32_t k = 0; k < L; ++k) {
        size_t hi = 2 * static_cast<size_t>(k);
        // A missing or half pair gives a zero byte, so "0A1B" with L 3 becomes 0A, 1B, 00.
        int value = hi + 1 < d.size() ? HexValue(d[hi]) * 16 + HexValue(d[hi + 1]) : 0;
        out.push_back(static_cast<uint8_t>(value));
      }
      return true;
    default:
      return L == 0;
  }
}

}  // namespace

int32_t ItemNumber(const std::string& data) {
  return LeadingInt32(data);
}

// For types 2 and 3, "abc" gives 4 with its end byte and 100 characters give 64. For type 5,
// "0A1B" gives 2.
int32_t ItemLengthFor(int32_t type, const std::string& data, int32_t previousLength) {
  const auto n = static_cast<int64_t>(data.size());
  switch (type) {
    case 1:
      return 4;
    case 2:
    case 3:
      return n > kTextLimit ? kTextLimit : static_cast<int32_t>(n + 1);
    case 4:
      return static_cast<int32_t>(n + 1);
    case 5:
      return static_cast<int32_t>(n / 2);
    default:
      return previousLength;
  }
}

void AddItem(std::vector<FlashItem>& items, int32_t id, int32_t type, const std::string& data) {
  ItemAdder(items).Add(id, type, data);
}

// emplace keeps an existing entry, so the first live item wins where identifiers repeat. The
// stored indexes hold only while nothing else removes, deletes or reorders items during the
// adder's life.
ItemAdder::ItemAdder(std::vector<FlashItem>& items) : items_(items) {
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].live) live_.emplace(items_[i].id, i);
  }
}

void ItemAdder::Add(int32_t id, int32_t type, const std::string& data) {
  // The size before the append is the index the new item will get.
  const auto [at, appended] = live_.emplace(id, items_.size());
  if (appended) items_.push_back(FlashItem{true, id, type, {}, 0});
  FlashItem& target = items_[at->second];
  target.type = type;
  target.data = data;
  target.length = ItemLengthFor(type, data, target.length);
}

// Items are marked, not erased, so indexes stay put. Adding the identifier again through AddItem
// appends a new item and does not revive the old one.
void DeleteItem(std::vector<FlashItem>& items, int32_t id) {
  for (auto& item : items) {
    if (item.live && item.id == id) item.live = false;
  }
}

int64_t ImageSize(const std::vector<FlashItem>& items) {
  int64_t size = flash::kImageHeader;
  for (const auto& item : items) {
    // A length read from a unit may be anything a word holds.
    if (item.live) size += int64_t{flash::kItemHeader} + item.length;
  }
  return size;
}

// The count precedes the items, hence the separate first pass. One type 1 item gives 4 + 12 + 4 =
// 20 bytes. After false, image holds a partial result.
bool BuildFileImage(const std::vector<FlashItem>& items, std::vector<uint8_t>& image) {
  image.clear();
  int32_t live = 0;
  for (const auto& item : items) live += item.live ? 1 : 0;
  flash::AppendWord(image, live);
  for (const auto& item : items) {
    if (!item.live) continue;
    flash::AppendWord(image, item.id);
    flash::AppendWord(image, item.type);
    flash::AppendWord(image, item.length);
    if (!EncodeItemData(item, image)) return false;
  }
  return true;
}

ParsedImage ParseFileImage(const std::vector<uint8_t>& bytes, const QvDsp1Routines& dsp) {
  ParsedImage parsed;
  parsed.count = dsp.cByteWord(bytes.data(), 0);
  // An impossible count is returned as read, with no items, so the caller can still see it.
  if (parsed.count < 0 || parsed.count > flash::kMaxItems) return parsed;
  const auto size = static_cast<int64_t>(bytes.size());
  // 64-bit, so that adding a length of any word value cannot overflow before it is checked against
  // size.
  int64_t pos = flash::kImageHeader;
  for (int32_t i = 0; i < parsed.count; ++i) {
    if (pos + flash::kItemHeader > size) break;
    auto at = [&](int64_t p) { return static_cast<int32_t>(p); };
    FlashItem item{true,
                   dsp.cByteWord(bytes.data(), at(pos)),
                   dsp.cByteWord(bytes.data(), at(pos + 4)),
                   {},
                   dsp.cByteWord(bytes.data(), at(pos + 8))};
    pos += flash::kItemHeader;
    if (item.length < 0) break;
    // A number takes four bytes whatever its stored length says.
    if (item.type == 1) {
      if (pos + 4 > size) break;
      item.data = std::to_string(dsp.cByteWord(bytes.data(), at(pos)));
      pos += 4;
    } else if (item.type >= 2 && item.type <= 5) {
      if (pos + item.length > size) break;
      const uint8_t* first = bytes.data() + pos;
      if (item.type == 5) {
        item.data = flash::HexUpper(first, static_cast<size_t>(item.length));
      } else {
        // Zero bytes are dropped wherever they stand, while padding spaces stay in the text.
        for (const uint8_t* b = first; b < first + item.length; ++b) {
          if (*b != 0) item.data += static_cast<char>(*b);
        }
      }
      pos += item.length;
    }
    parsed.items.push_back(std::move(item));
  }
  return parsed;
}

}  // namespace qv
