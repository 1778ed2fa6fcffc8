// The items of a flash file: how each type is held in memory, its length on the device, and the
// exact bytes of a file image.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "qvdsp1_binding.h"

namespace qv {

struct FlashItem {
  bool live = true;
  int32_t id = 0;
  int32_t type = 0;
  std::string data;    // type 1: decimal number; 2-4: text; 5: hexadecimal digit pairs
  int32_t length = 0;  // L, the bytes of data on the device
};

// The number a type-1 item's data stands for.
int32_t ItemNumber(const std::string& data);

// L of an item of this type and data when it is added; other types keep previousLength.
int32_t ItemLengthFor(int32_t type, const std::string& data, int32_t previousLength);

// Replaces the live item with this identifier in place, or appends a new one.
void AddItem(std::vector<FlashItem>& items, int32_t id, int32_t type, const std::string& data);

// Adds many items to one list by the rules of AddItem, in time linear in their number.
class ItemAdder {
 public:
  explicit ItemAdder(std::vector<FlashItem>& items);
  void Add(int32_t id, int32_t type, const std::string& data);

 private:
  std::vector<FlashItem>& items_;
  std::unordered_map<int32_t, size_t> live_;  // identifier -> index of its first live item
};
// Marks every live item with this identifier deleted.
void DeleteItem(std::vector<FlashItem>& items, int32_t id);

// 4 + the sum of (12 + L) over the live items.
int64_t ImageSize(const std::vector<FlashItem>& items);

// The image of the live items in order. False when an item's data does not fill its L (the image
// would not match ImageSize).
bool BuildFileImage(const std::vector<FlashItem>& items, std::vector<uint8_t>& image);

struct ParsedImage {
  int32_t count = 0;             // M as stored
  std::vector<FlashItem> items;  // the complete items, in order, all live
};

// Reads M and then the items that lie completely within bytes (at most M of them).
// bytes must hold at least the 4 bytes of M.
ParsedImage ParseFileImage(const std::vector<uint8_t>& bytes, const QvDsp1Routines& dsp);

}  // namespace qv
