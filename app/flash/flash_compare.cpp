/*
 * Compares the current flash file with a disk file and returns the differences as text, empty when
 * they agree. CompareItemLists pairs items by identifier and collects each mismatch, while
 * CompareProgram looks at the single program item and summarizes its differing digits. Both stop
 * early when the sizes differ.
 */
#include "flash_compare.h"

namespace qv {
namespace {

constexpr int32_t kProgramItem = 10;
constexpr int32_t kBinaryType = 5;

bool SameData(const FlashItem& disk, const FlashItem& current) {
  // A number read from flash equals the decimal text a disk file holds for it.
  if (disk.type == 1 || current.type == 1) {
    // One side being a number is enough to compare by value, so a difference in type is reported
    // as such and not again as a data mismatch when the values agree.
    return ItemNumber(disk.data) == ItemNumber(current.data);
  }
  return disk.data == current.data;
}

std::string Mismatch(int32_t id, const char* what, const std::string& disk,
                     const std::string& current) {
  return "Item #" + std::to_string(id) + ": " + what + " mismatch, CompareFile=" + disk +
         ", TargetFile=" + current + "\r\n";
}

}  // namespace

std::string CompareItemLists(const std::vector<FlashItem>& disk,
                             const std::vector<FlashItem>& current) {
  // The counts include items that are not live, which the loops below skip.
  if (disk.size() != current.size()) {
    return "Different number of file items:  CompareFile=" + std::to_string(disk.size()) +
           ", TargetFile=" + std::to_string(current.size());
  }
  std::string differences;
  for (const auto& d : disk) {
    if (!d.live) continue;
    bool found = false;
    for (const auto& c : current) {
      // The search does not stop at the first match, so a repeated identifier is compared each
      // time it occurs.
      if (!c.live || c.id != d.id) continue;
      found = true;
      if (d.type != c.type) {
        differences += Mismatch(d.id, "TYPE", std::to_string(d.type), std::to_string(c.type));
      }
      if (d.length != c.length) {
        differences += Mismatch(d.id, "LENGTH", std::to_string(d.length), std::to_string(c.length));
      }
      if (!SameData(d, c)) differences += Mismatch(d.id, "DATA", d.data, c.data);
    }
    if (!found)
      differences += "Item #" + std::to_string(d.id) + ": Was not found in target file.\r\n";
  }
  return differences;
}

std::string CompareProgram(const std::vector<FlashItem>& current, const std::string& digits,
                           const std::string& bareName) {
  const FlashItem* program = nullptr;
  for (const auto& item : current) {
    if (item.live && item.id == kProgramItem) {
      program = &item;
      break;
    }
  }
  if (!program) return "Flash file has no binary data! ";
  if (program->type != kBinaryType) return "Flash file item 10 is not binary data type!";
  const std::string& stored = program->data;
  // Equal lengths are also what lets the loop below index both texts. Two digits make a byte,
  // hence the halving.
  if (stored.size() != digits.size()) {
    return "Flash file is " + std::to_string(program->length) + " bytes while " + bareName +
           " is " + std::to_string(digits.size() / 2) + " bytes long. ";
  }
  size_t count = 0;
  size_t first = 0;
  for (size_t i = 0; i < stored.size(); ++i) {
    if (stored[i] == digits[i]) continue;
    // The index counts digits from 1: differences at offsets 3 and 7 give 2 places starting at
    // index 4.
    if (count++ == 0) first = i + 1;
  }
  if (count == 0) return {};
  return "Binary data mismatch in " + std::to_string(count) + " places starting at index " +
         std::to_string(first) + "! ";
}

}  // namespace qv
