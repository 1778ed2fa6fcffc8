// The text form of a flash file on disk (".apf"): identifier, item count, then per item a line
// "id,status,type,length" and exactly length characters of data text, every line ended by CR LF.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "flash_items.h"

namespace qv {

struct TextFormItem {
  int32_t id = 0;
  int32_t status = 0;
  int32_t type = 0;
  std::string data;
};

struct TextFormFile {
  bool hasId = false;
  int32_t id = 0;
  std::vector<TextFormItem> items;  // as announced, deleted ones included
};

std::string FormatTextForm(int32_t fileId, const std::vector<FlashItem>& items);

// Reads text into file. On a fault returns false with its description; file then holds what was
// read before it.
bool ParseTextForm(std::string_view text, TextFormFile& file, std::string& description);

}  // namespace qv
