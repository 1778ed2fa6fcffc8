/*
 * Converts between the text of a record and its type, address and bytes. Decoding checks the
 * frame, length, characters and checksum before it reads the fields that depend on the type.
 * Encoding builds the same layout and uses the same checksum routine.
 */
#include "tekhex.h"

#include <cstdio>

namespace qv::sim {

namespace {

int CharValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  if (c == '$') return 36;
  if (c == '%') return 37;
  if (c == '.') return 38;
  if (c == '_') return 39;
  if (c >= 'a' && c <= 'z') return c - 'a' + 40;
  return -1;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The caller makes sure that at + digits stays within the text. Only capitals count as hex digits,
// and 16 digits are the most that value can hold.
bool ReadHex(const std::string& text, size_t at, size_t digits, uint64_t& value) {
  value = 0;
  for (size_t i = 0; i < digits; ++i) {
    const int digit = HexDigit(text[at + i]);
    if (digit < 0) return false;
    value = value * 16 + static_cast<uint64_t>(digit);
  }
  return true;
}

// Sum of the character values of the record, without "%" and the two checksum characters.
int Checksum(const std::string& record) {
  int sum = 0;
  for (size_t i = 1; i < record.size(); ++i) {
    if (i == 4 || i == 5) continue;
    sum += CharValue(record[i]);
  }
  return sum & 0xFF;
}

}  // namespace

bool DecodeTekHex(const std::string& raw, TekHexRecord& record, std::string& error) {
  std::string line = raw;
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
  record = {};
  uint64_t length = 0, type = 0, checksum = 0;
  if (line.size() < 7 || line[0] != '%' || !ReadHex(line, 1, 2, length) ||
      !ReadHex(line, 3, 1, type) || !ReadHex(line, 4, 2, checksum)) {
    error = "not a record";
    return false;
  }
  if (length != line.size() - 1) {
    error = "length mismatch";
    return false;
  }
  // Checked before the sum, where the -1 of an unknown character would be added as if it were a
  // value.
  for (size_t i = 1; i < line.size(); ++i) {
    if (CharValue(line[i]) < 0) {
      error = "invalid character";
      return false;
    }
  }
  if (static_cast<int>(checksum) != Checksum(line)) {
    error = "checksum mismatch";
    return false;
  }
  record.type = static_cast<int>(type);
  if (type == kTekHexSymbol) return true;
  if (type != kTekHexData && type != kTekHexTermination) {
    error = "unknown record type";
    return false;
  }
  uint64_t addressDigits = 0;
  if (!ReadHex(line, 6, 1, addressDigits)) {
    error = "invalid address length";
    return false;
  }
  // A single hex digit cannot express 16, so 0 stands for it.
  if (addressDigits == 0) addressDigits = 16;
  const size_t dataStart = 7 + addressDigits;
  // The size test comes first so that ReadHex cannot run past the end of the line.
  if (dataStart > line.size() || !ReadHex(line, 7, addressDigits, record.address) ||
      (line.size() - dataStart) % 2 != 0) {
    error = "invalid address or data";
    return false;
  }
  for (size_t i = dataStart; i < line.size(); i += 2) {
    uint64_t byte = 0;
    if (!ReadHex(line, i, 2, byte)) {
      error = "invalid data";
      return false;
    }
    record.data += static_cast<char>(byte);
  }
  return true;
}

// Type 6, address 0x100 and the single byte 0x41 give the body 680000010041, 12 characters; with
// two each for length and checksum the length is 16, written 10. The character values add up to
// 21, hex 15, so the record is %1061580000010041. The two-digit length has room for 120 bytes of
// data (14 + 240 = 254).
std::string EncodeTekHex(int type, uint32_t address, const std::string& data) {
  char head[16];
  std::string body;
  std::snprintf(head, sizeof head, "%X8%08X", type & 0xF, address);
  body = head;
  static const char kDigits[] = "0123456789ABCDEF";
  for (unsigned char c : data) {
    body += kDigits[c >> 4];
    body += kDigits[c & 15];
  }
  char length[4];
  std::snprintf(length, sizeof length, "%02X", static_cast<unsigned>(body.size() + 4) & 0xFF);
  // The two zeros only hold the places of the checksum; Checksum skips them.
  std::string record = std::string("%") + length + body.substr(0, 1) + "00" + body.substr(1);
  char checksum[4];
  std::snprintf(checksum, sizeof checksum, "%02X", static_cast<unsigned>(Checksum(record)));
  record[4] = checksum[0];
  record[5] = checksum[1];
  return record;
}

}  // namespace qv::sim
