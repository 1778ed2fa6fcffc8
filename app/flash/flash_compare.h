// The differences between the current flash file and a file on disk, as the text that reports
// them (empty when they agree).
#pragma once

#include <string>
#include <vector>

#include "flash_items.h"

namespace qv {

// A flash file in text form (disk) against the current file.
std::string CompareItemLists(const std::vector<FlashItem>& disk,
                             const std::vector<FlashItem>& current);

// The program digits of an object file named bareName against item 10 of the current file.
std::string CompareProgram(const std::vector<FlashItem>& current, const std::string& digits,
                           const std::string& bareName);

}  // namespace qv
