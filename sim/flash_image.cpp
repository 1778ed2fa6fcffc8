/*
 * Turns lists of typed items into flash bytes or description text, and both back into lists.
 * BuildFlash encodes each file, lays the images out page by page and records their places in the
 * directory; the readers start from that directory and decode each image it points to. Encoder and
 * decoder must agree on the item header and on how many data bytes each type takes. The functions
 * share no state: failures come back as false with a reason in error, and output filled before the
 * failure may remain.
 */
#include "flash_image.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace qv::sim {

namespace {

constexpr uint32_t kMaxItems = 256;
constexpr uint32_t kMaxFileLength = 1000000;
// 0x20000 / 256 = 512 pages, so files may use pages 72 to 511.
constexpr uint32_t kPages = kFlashSize / kPageSize;

// Lowest byte first: 0x4800 is written as 00 48 00 00.
void PutWord(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Reads what PutWord wrote. The caller must make sure that four bytes exist at this place; the
// unsigned cast keeps bytes from 0x80 up from being sign-extended into the higher ones.
uint32_t GetWord(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Returns the data bytes of an item and sets length to the value for its header.
std::string ItemBytes(const FlashItem& item, uint32_t& length) {
  const std::string& data = item.data;
  switch (item.type) {
    case 1: {
      length = 4;
      std::string out;
      // Negative numbers go in as two's complement: "-250" becomes 0xFFFFFF06, stored as 06 FF FF
      // FF.
      PutWord(out, static_cast<uint32_t>(std::strtoll(data.c_str(), nullptr, 10)));
      return out;
    }
    case 2:
    case 3: {
      // A text of 3 characters takes 4 bytes with its NUL; one of 70 is cut to its first 64 and
      // gets none.
      length = data.size() > 64 ? 64 : static_cast<uint32_t>(data.size()) + 1;
      // The added spaces make sure the cut has length bytes, so even an empty text has a last byte
      // to overwrite with the NUL.
      std::string out = (data + std::string(70, ' ')).substr(0, length);
      if (length < 64) out[length - 1] = '\0';
      return out;
    }
    case 4:
      length = static_cast<uint32_t>(data.size()) + 1;
      return data + '\0';
    case 5: {
      // Two digits make a byte and an odd last digit is dropped: "0A1" gives the single byte 0A. A
      // pair with a character that is no hex digit becomes 0.
      length = static_cast<uint32_t>(data.size() / 2);
      std::string out;
      for (uint32_t i = 0; i < length; ++i) {
        const int high = HexValue(data[2 * i]);
        const int low = HexValue(data[2 * i + 1]);
        out += static_cast<char>(high < 0 || low < 0 ? 0 : high * 16 + low);
      }
      return out;
    }
    // Other types get a header with length 0 and no data, which matches the size ReadFlashFile
    // assumes for them.
    default:
      length = 0;
      return {};
  }
}

// The whole text as one number: anything after it, a NUL byte too, makes it no number.
bool ParseInt(const std::string& text, long long& value, int base = 0) {
  // strtoll consumes nothing of an empty text, so the end check below would pass it as 0.
  if (text.empty()) return false;
  char* end = nullptr;
  // Base 0 takes "0x20000" as hexadecimal and "010" as octal 8. Numbers too large for long long
  // are clamped to its limits, which the callers' range checks then refuse.
  value = std::strtoll(text.c_str(), &end, base);
  return end == text.c_str() + text.size();
}

// A value that an identifier, item type or type 1 item holds without being cut.
bool FitsInt32(long long value) {
  return value >= INT32_MIN && value <= INT32_MAX;
}

std::string Hex(uint32_t value, int digits) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%0*X", digits, value);
  return buffer;
}

}  // namespace

// Every item costs 12 header bytes plus its data, after 4 bytes for the count: a file with one
// type 1 item is 4 + 12 + 4 = 20 bytes.
std::string EncodeFileImage(const FlashFile& file) {
  std::string image;
  PutWord(image, static_cast<uint32_t>(file.items.size()));
  for (const auto& item : file.items) {
    uint32_t length = 0;
    // Must come before the header is written, because it sets length.
    const std::string data = ItemBytes(item, length);
    PutWord(image, static_cast<uint32_t>(item.id));
    PutWord(image, static_cast<uint32_t>(item.type));
    PutWord(image, length);
    image += data;
  }
  return image;
}

std::string ErasedFlash() {
  return std::string(kFlashSize, '\xFF');
}

bool BuildFlash(const std::vector<FlashFile>& files, std::string& flash, std::string& error) {
  if (files.size() > kMaxFiles) {
    error = "more than " + std::to_string(kMaxFiles) + " files";
    return false;
  }
  flash = ErasedFlash();
  std::string directory;
  PutWord(directory, static_cast<uint32_t>(files.size()));
  // Page 72 starts at 72 * 256 = 0x4800, just behind the 2048 directory bytes that start at
  // 0x4000.
  uint32_t page = kFirstFilePage;
  for (const auto& file : files) {
    const std::string image = EncodeFileImage(file);
    // An image of 255 bytes takes one page and one of 256 takes two, so at least one erased byte
    // follows each image.
    const uint32_t pages = static_cast<uint32_t>(image.size()) / kPageSize + 1;
    // Checked before the image is placed, since replace would lengthen the string when writing
    // past its end.
    if (page + pages > kPages) {
      error = "file " + Hex(file.fileId, 5) + " does not fit into the flash";
      return false;
    }
    flash.replace(page * kPageSize, image.size(), image);
    PutWord(directory, file.fileId);
    PutWord(directory, page * kPageSize);
    PutWord(directory, static_cast<uint32_t>(image.size()));
    // Fills the entry up to 16 bytes; ReadFlashDirectory steps over this word.
    PutWord(directory, 0);
    page += pages;
  }
  // With 128 files the directory is 4 + 128 * 16 = 2052 bytes. The cut loses only the last entry's
  // zero word and keeps the directory out of the first file page.
  directory.resize(std::min<size_t>(directory.size(), kDirectorySize));
  flash.replace(kDirectoryAddress, directory.size(), directory);
  return true;
}

bool ReadFlashDirectory(const std::string& flash, std::vector<DirectoryEntry>& entries,
                        std::string& error) {
  entries.clear();
  if (flash.size() != kFlashSize) {
    error = "flash is not " + std::to_string(kFlashSize) + " bytes";
    return false;
  }
  // The size check above makes this read valid. An erased flash gives 0xFFFFFFFF here, which is
  // refused and shown as -1.
  const uint32_t count = GetWord(flash, kDirectoryAddress);
  if (count > kMaxFiles) {
    error = "invalid directory (file count " + std::to_string(static_cast<int32_t>(count)) + ")";
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const size_t at = kDirectoryAddress + 4 + 16 * i;
    entries.push_back({GetWord(flash, at), GetWord(flash, at + 4), GetWord(flash, at + 8)});
  }
  return true;
}

bool ReadFlashFile(const std::string& flash, const DirectoryEntry& entry, FlashFile& file,
                   std::string& error) {
  // Set before any check, so that after a failure the file still has its id and the items read so
  // far; DescribeFlash prints those.
  file = FlashFile{entry.fileId, {}};
  // The address is compared first, so the subtraction cannot wrap. At least 4 bytes are needed to
  // hold the item count.
  if (entry.length > kMaxFileLength || entry.length < 4 || entry.address >= flash.size() ||
      entry.length > flash.size() - entry.address) {
    error = "file " + Hex(entry.fileId, 5) + " has an invalid place or length";
    return false;
  }
  const std::string image = flash.substr(entry.address, entry.length);
  const uint32_t count = GetWord(image, 0);
  if (count > kMaxItems) {
    error = "file " + Hex(entry.fileId, 5) + " has an invalid item count";
    return false;
  }
  size_t at = 4;
  for (uint32_t i = 0; i < count; ++i) {
    // Leaving the loop early is no silent success: the count comparison after it reports the
    // missing items.
    if (at + 12 > image.size()) break;
    FlashItem item{
        static_cast<int32_t>(GetWord(image, at)), static_cast<int32_t>(GetWord(image, at + 4)), {}};
    const uint32_t length = GetWord(image, at + 8);
    at += 12;
    // Type 1 takes 4 bytes whatever its header says, types 2 to 5 take the header's length, and
    // others take none.
    const size_t size = item.type == 1 ? 4 : (item.type >= 2 && item.type <= 5 ? length : 0);
    // The header check keeps at within the image, so the difference cannot wrap, and a huge length
    // is refused without being added to anything.
    if (size > image.size() - at) break;
    const std::string data = image.substr(at, size);
    at += size;
    if (item.type == 1) {
      item.data = std::to_string(static_cast<int32_t>(GetWord(data, 0)));
    } else if (item.type == 5) {
      static const char kDigits[] = "0123456789ABCDEF";
      for (unsigned char c : data) {
        item.data += kDigits[c >> 4];
        item.data += kDigits[c & 15];
      }
    } else {
      // Drops the terminator, and also a NUL inside the text.
      for (char c : data) {
        if (c != '\0') item.data += c;
      }
    }
    file.items.push_back(std::move(item));
  }
  if (file.items.size() != count) {
    error = "file " + Hex(entry.fileId, 5) + " ends inside an item";
    return false;
  }
  return true;
}

// Stops at the first unreadable file and keeps those before it; DescribeFlash notes the error and
// goes on.
bool ReadFlashFiles(const std::string& flash, std::vector<FlashFile>& files, std::string& error) {
  files.clear();
  std::vector<DirectoryEntry> entries;
  if (!ReadFlashDirectory(flash, entries, error)) return false;
  for (const auto& entry : entries) {
    FlashFile file;
    if (!ReadFlashFile(flash, entry, file, error)) return false;
    files.push_back(std::move(file));
  }
  return true;
}

std::string DescribeFiles(const std::vector<FlashFile>& files) {
  std::string text;
  for (const auto& file : files) {
    // Splits the id into its halves: 0x20001 is written as "file 0x20000 1".
    text += "file " + Hex(file.fileId & 0xFFFF0000u, 5) + " " +
            std::to_string(file.fileId & 0xFFFF) + "\n";
    for (const auto& item : file.items) {
      text += "item " + std::to_string(item.id) + " " + std::to_string(item.type) + " " +
              item.data + "\n";
    }
  }
  return text;
}

bool ParseFlashDescription(const std::string& text, std::vector<FlashFile>& files,
                           std::string& error) {
  files.clear();
  std::istringstream in(text);
  std::string line;
  int lineNumber = 0;
  while (std::getline(in, line)) {
    ++lineNumber;
    // Every CR before the line end goes: a description cannot hold a value ending in CR, so
    // keeping some would change the value each time it is described and read again.
    while (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    std::istringstream words(line.substr(start));
    std::string keyword, first, second;
    // Missing words stay empty, and ParseInt refuses them below.
    words >> keyword >> first >> second;
    long long a = 0, b = 0;
    const std::string where = "line " + std::to_string(lineNumber) + ": ";
    if (keyword == "file") {
      if (!ParseInt(first, a) || !ParseInt(second, b) || a < 0 || a > UINT32_MAX || b < 0 ||
          b > 0xFFFF) {
        error = where + "expected 'file TYPE NUMBER'";
        return false;
      }
      // The lower 16 bits of TYPE are dropped in favour of NUMBER: 0x20000 and 1 give 0x20001.
      files.push_back({static_cast<uint32_t>((a & 0xFFFF0000LL) | b), {}});
    } else if (keyword == "item") {
      if (files.empty()) {
        error = where + "item before any file";
        return false;
      }
      if (!ParseInt(first, a) || !ParseInt(second, b) || !FitsInt32(a) || !FitsInt32(b)) {
        error = where + "expected 'item ID TYPE DATA'";
        return false;
      }
      std::string data;
      // Only the one separating space is removed, so data that begins with a space keeps it when
      // described and read again.
      if (words.peek() == ' ') words.get();
      std::getline(words, data);
      long long number = 0;
      // Decimal, as the flash image encodes it and the dump writes it.
      if (b == 1 && (!ParseInt(data, number, 10) || !FitsInt32(number))) {
        error = where + "a type 1 item needs a number";
        return false;
      }
      files.back().items.push_back({static_cast<int32_t>(a), static_cast<int32_t>(b), data});
    } else {
      error = where + "unknown statement '" + keyword + "'";
      return false;
    }
  }
  return true;
}

std::string DescribeFlash(const std::string& flash) {
  std::vector<DirectoryEntry> entries;
  std::string error;
  if (!ReadFlashDirectory(flash, entries, error)) return "# " + error + "\n";
  std::string text = "# " + std::to_string(entries.size()) + " files\n";
  for (const auto& entry : entries) {
    FlashFile file;
    text += "# at " + Hex(entry.address, 5) + ", " + std::to_string(entry.length) + " bytes\n";
    if (!ReadFlashFile(flash, entry, file, error)) text += "# " + error + "\n";
    text += DescribeFiles({file});
  }
  return text;
}

FlashFile CalibrationFile(const std::string& unitId) {
  return {kSystemFile | 0,
          {{1, 4, unitId}, {10, 1, "1000"}, {11, 1, "-250"}, {12, 5, "0102030405060708"}}};
}

FlashFile VersionInfoFile(int32_t imageNumber, const std::string& versionDisplay,
                          const std::string& releaseType, const std::string& date) {
  return {kSystemFile | 1,
          {{0, 3, "Flash Version Information"},
           {2, 3, date},
           {3, 1, std::to_string(imageNumber)},
           {4, 3, versionDisplay},
           {5, 3, releaseType}}};
}

// The 16-bit number cannot reach the type bits: number 2 gives id 0x10002.
FlashFile ApplicationFile(uint16_t number, const std::string& title, const std::string& name,
                          const std::string& date, const std::string& programHex) {
  return {kApplicationFile | number,
          {{0, 3, title}, {1, 3, name}, {2, 3, date}, {10, 5, programHex}}};
}

}  // namespace qv::sim
