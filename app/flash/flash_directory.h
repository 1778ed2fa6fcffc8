// The flash directory: its record on the device, the page map of the file area and first-fit
// allocation.
#pragma once

#include <cstdint>
#include <vector>

#include "qvdsp1_binding.h"

namespace qv {

struct DirEntry {
  bool live = true;
  int32_t id = 0;
  int32_t address = 0;
  int32_t length = 0;
};

// The record of the live entries: their count, then per entry identifier, address, length and a
// 0 word; the reserved word of a 128th entry does not fit the directory area and is left out.
std::vector<uint8_t> BuildDirectoryRecord(const std::vector<DirEntry>& entries);

// Entries 0 to count - 1 of a record (bytes holds at least 4 + 16 * count - 4 bytes), all live.
std::vector<DirEntry> ParseDirectoryEntries(const std::vector<uint8_t>& bytes, int32_t count,
                                            const QvDsp1Routines& dsp);

// The first page of the first run of imageSize / 256 + 1 free pages, or -1. Pages below the file
// area are taken, and so are those of every live entry with a length other than entry `skip`.
int32_t FirstFitPage(const std::vector<DirEntry>& entries, size_t skip, int64_t imageSize);

// Free bytes of the file area as the directory counts them: each entry, live or deleted, takes
// its length rounded down to pages plus one page.
int32_t DirectoryFreeBytes(const std::vector<DirEntry>& entries);

}  // namespace qv
