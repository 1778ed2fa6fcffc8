/*
 * Answers the host's flash commands, working on the whole flash and a buffer of one block. Load
 * copies a block into the buffer, read and write touch only the buffer, and erase and save change
 * the flash. To replace part of a block, the host therefore loads it, writes the new bytes, erases
 * the block and saves; the erase leaves the buffer alone. Arguments are checked before anything
 * changes, so a refused command has no effect.
 */
#include "flash_memory.h"

#include <cstdint>

#include "digits.h"

namespace qv::sim {

namespace {

const char kOk[] = "OK";
const char kError[] = "ERR";
// 0x20000 / 0x4000 = 8, so blocks 0 to 7 are accepted.
constexpr uint32_t kBlocks = kFlashSize / kBlockSize;

bool ParseBlock(const std::string& text, uint32_t& block) {
  return ParseDigits(text, block) && block < kBlocks;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

bool FlashMemory::IsSave(const std::string& line) {
  return line.rfind("FS", 0) == 0;
}

std::optional<std::string> FlashMemory::command(const std::string& line, bool refuseSave) {
  // Tested first because its second letter, E, is not among the single-letter commands below,
  // which would leave the line unanswered.
  if (line.rfind("FERASE", 0) == 0) return erase(line.substr(6));
  // An empty result means the line is no flash command, unlike "ERR", which refuses one.
  if (line.size() < 2 || line[0] != 'F') return std::nullopt;
  const std::string args = line.substr(2);
  switch (line[1]) {
    case 'L':
      return load(args);
    case 'R':
      return read(args);
    case 'W':
      return write(args);
    case 'S':
      return refuseSave ? std::string(kError) : save(args);
    default:
      return std::nullopt;
  }
}

std::string FlashMemory::load(const std::string& args) {
  uint32_t block = 0;
  if (!ParseBlock(args, block)) return kError;
  buffer_ = flash_.substr(block * kBlockSize, kBlockSize);
  return kOk;
}

std::string FlashMemory::read(const std::string& args) const {
  const size_t bar = args.find('|');
  uint32_t offset = 0, count = 0;
  // A read must lie inside the buffer: offset 16380 allows at most 4 bytes. The offset is tested
  // before the subtraction, which would otherwise wrap.
  if (bar == std::string::npos || !ParseDigits(args.substr(0, bar), offset) ||
      !ParseDigits(args.substr(bar + 1), count) || count == 0 || offset > kBlockSize ||
      count > kBlockSize - offset) {
    return kError;
  }
  static const char kDigits[] = "0123456789ABCDEF";
  std::string answer = "\"";
  for (uint32_t i = 0; i < count; ++i) {
    const auto byte = static_cast<unsigned char>(buffer_[offset + i]);
    answer += kDigits[byte >> 4];
    answer += kDigits[byte & 15];
  }
  return answer + "\"";
}

std::string FlashMemory::write(const std::string& args) {
  const size_t bar = args.find('|');
  uint32_t offset = 0;
  if (bar == std::string::npos || !ParseDigits(args.substr(0, bar), offset)) return kError;
  const std::string quoted = args.substr(bar + 1);
  // Needs both quotes and at least one digit pair; an even total length means an even number of
  // digits.
  if (quoted.size() < 4 || quoted.front() != '"' || quoted.back() != '"' || quoted.size() % 2)
    return kError;
  const std::string digits = quoted.substr(1, quoted.size() - 2);
  const size_t count = digits.size() / 2;
  if (offset > kBlockSize || count > kBlockSize - offset) return kError;
  // Decoded completely before the buffer is touched, so a bad digit near the end leaves the old
  // contents in place.
  std::string bytes;
  for (size_t i = 0; i < count; ++i) {
    const int high = HexValue(digits[2 * i]);
    const int low = HexValue(digits[2 * i + 1]);
    if (high < 0 || low < 0) return kError;
    bytes += static_cast<char>(high * 16 + low);
  }
  // Replaces count bytes by as many, so the buffer keeps its size.
  buffer_.replace(offset, count, bytes);
  return kOk;
}

std::string FlashMemory::erase(const std::string& args) {
  uint32_t block = 0;
  if (!ParseBlock(args, block)) return kError;
  flash_.replace(block * kBlockSize, kBlockSize, kBlockSize, '\xFF');
  return kOk;
}

// Programming only clears bits, as on a real flash: a block saved without an erase holds the
// AND of old and new contents.
std::string FlashMemory::save(const std::string& args) {
  uint32_t block = 0;
  if (!ParseBlock(args, block)) return kError;
  for (uint32_t i = 0; i < kBlockSize; ++i) {
    char& cell = flash_[block * kBlockSize + i];
    // 0x0F saved over an erased 0xFF gives 0x0F, but over 0xF0 it gives 0x00.
    cell = static_cast<char>(static_cast<unsigned char>(cell) &
                             static_cast<unsigned char>(buffer_[i]));
  }
  return kOk;
}

}  // namespace qv::sim
