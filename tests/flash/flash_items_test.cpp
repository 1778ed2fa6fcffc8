/*
 * Checks the byte layouts behind the flash: items are added to a list, built into a file image and
 * parsed back, and directory entries are written to a record, parsed and used to find free pages.
 * Expected bytes are put together by small helpers instead of the code under test, so a mistake
 * shared by building and parsing still shows. Images cut short or with false counts and lengths
 * are parsed as well, since what is read from a unit need not be well formed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dsp_routines.h"
#include "flash_directory.h"
#include "flash_items.h"

namespace qv {
namespace {

using Bytes = std::vector<uint8_t>;

// Gives the four bytes of a number, lowest first, as images and directory records store it:
// 0x12345678 becomes 78 56 34 12. The cast to unsigned makes -2 come out as FE FF FF FF.
Bytes Word(int32_t v) {
  auto u = static_cast<uint32_t>(v);
  return {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
          static_cast<uint8_t>(u >> 24)};
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

Bytes Text(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

std::vector<FlashItem> OneItem(int32_t type, const std::string& data) {
  std::vector<FlashItem> items;
  AddItem(items, 7, type, data);
  return items;
}

// An image is a count followed by identifier, type, length and data for each item, so one item
// takes 16 bytes plus its data. Texts of types 2 and 3 end in a zero up to 62 characters; at 63
// and 64 a blank takes its place and comes back as part of the text, and the 70-character text is
// cut to 64. Binary data drops an odd last digit, so "0a1" is stored as the single byte 0A.
TEST(FlashItems, EachTypeHasItsLengthBytesAndReadBack) {
  const std::string s62(62, 'a'), s63(63, 'b'), s64(64, 'c'), s70(70, 'd');
  struct Case {
    int32_t type;
    std::string data;
    int32_t length;
    Bytes stored;
    std::string readBack;
  } cases[] = {
      {1, "-2", 4, Word(-2), "-2"},
      {1, "305419896", 4, Word(0x12345678), "305419896"},
      {3, "0123456789", 11, Cat({Text("0123456789"), {0}}), "0123456789"},
      {2, "", 1, {0}, ""},
      {2, s62, 63, Cat({Text(s62), {0}}), s62},
      {3, s63, 64, Cat({Text(s63), Text(" ")}), s63 + " "},
      {3, s64, 65, Cat({Text(s64), Text(" ")}), s64 + " "},
      {2, s70, 64, Text(s70.substr(0, 64)), s70.substr(0, 64)},
      {4, "abc", 4, Cat({Text("abc"), {0}}), "abc"},
      {5, "0A1BFF", 3, {0x0A, 0x1B, 0xFF}, "0A1BFF"},
      {5, "0a1", 1, {0x0A}, "0A"},
      {9, "ignored", 0, {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + c.data);
    std::vector<FlashItem> items = OneItem(c.type, c.data);
    EXPECT_EQ(items[0].length, c.length);
    Bytes image;
    ASSERT_TRUE(BuildFileImage(items, image));
    Bytes expected = Cat({Word(1), Word(7), Word(c.type), Word(c.length), c.stored});
    EXPECT_EQ(image, expected);
    EXPECT_EQ(ImageSize(items), static_cast<int64_t>(image.size()));
    ParsedImage parsed = ParseFileImage(image, test::Dsp());
    ASSERT_EQ(parsed.items.size(), 1u);
    EXPECT_EQ(parsed.items[0].data, c.readBack);
    EXPECT_EQ(parsed.items[0].length, c.length);
  }
}

TEST(FlashItems, AddReplacesTheLiveItemInPlaceAndDeleteHidesItFromTheImage) {
  std::vector<FlashItem> items;
  AddItem(items, 1, 3, "first");
  AddItem(items, 2, 1, "5");
  AddItem(items, 1, 4, "again");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].type, 4);
  EXPECT_EQ(items[0].data, "again");
  EXPECT_EQ(items[0].length, 6);

  DeleteItem(items, 1);
  AddItem(items, 1, 3, "new");  // the deleted item is not revived: a new one is appended
  ASSERT_EQ(items.size(), 3u);
  EXPECT_FALSE(items[0].live);
  Bytes image;
  ASSERT_TRUE(BuildFileImage(items, image));
  // The count word, then two items with a 12-byte header and 4 data bytes each: the number 5, and
  // "new" with its zero. The deleted item stays in the list but adds nothing to these 36 bytes.
  EXPECT_EQ(ImageSize(items), 4 + (12 + 4) + (12 + 4));
  ParsedImage parsed = ParseFileImage(image, test::Dsp());
  EXPECT_EQ(parsed.count, 2);
  ASSERT_EQ(parsed.items.size(), 2u);
  EXPECT_EQ(parsed.items[0].id, 2);
  EXPECT_EQ(parsed.items[1].data, "new");

  // An unknown type keeps the length it had.
  items[1].type = 8;
  items[1].length = 0;
  AddItem(items, 2, 8, "x");
  EXPECT_EQ(items[1].length, 0);
}

TEST(FlashItems, ImageSizeOfLengthsReadFromAUnitIsExact) {
  // Items of a type without data keep whatever length the unit stored.
  const Bytes image =
      Cat({Word(2), Word(1), Word(9), Word(INT32_MAX), Word(2), Word(9), Word(INT32_MAX)});
  const ParsedImage parsed = ParseFileImage(image, test::Dsp());
  ASSERT_EQ(parsed.items.size(), 2u);
  // The sum is 4,294,967,322, which no longer fits in 32 bits, so the size has to be worked out in
  // 64 bits. Building then fails because the items have no data to fill such lengths.
  EXPECT_EQ(ImageSize(parsed.items), 4 + 2 * (12 + int64_t{INT32_MAX}));
  Bytes built;
  EXPECT_FALSE(BuildFileImage(parsed.items, built));
}

TEST(FlashItems, ItemsWhoseDataDoNotFillTheirLengthAreNotBuilt) {
  struct Case {
    int32_t type;
    std::string data;
    int32_t length;
  } cases[] = {{1, "1", 3}, {9, "", 2}, {3, "ab", 80}, {4, "ab", 5}, {4, "", 0}};
  for (const auto& c : cases) {
    // The item is made directly because AddItem would work out a matching length. "ab" as type 4
    // takes 3 bytes with its zero, not 5, and even an empty text takes 1, not 0.
    std::vector<FlashItem> items{FlashItem{true, 1, c.type, c.data, c.length}};
    Bytes image;
    EXPECT_FALSE(BuildFileImage(items, image)) << c.type << " L=" << c.length;
  }
}

TEST(FlashItems, ParseKeepsOnlyItemsThatLieWithinTheBytes) {
  // Three items: a number, a 20-byte text and a 3-byte binary item.
  std::vector<FlashItem> items;
  AddItem(items, 1, 1, "42");
  AddItem(items, 2, 4, std::string(19, 'x'));
  AddItem(items, 3, 5, "010203");
  Bytes image;
  ASSERT_TRUE(BuildFileImage(items, image));
  // The first item ends at byte 20 and the second at 52. Cutting at endOfFirst + 11 leaves a
  // header one byte short, which must not count as an item, while the announced count stays 3.
  const size_t endOfFirst = 4 + 16, endOfSecond = endOfFirst + 32;
  struct Case {
    size_t bytes;
    size_t items;
  } cases[] = {{4, 0},
               {endOfFirst - 1, 0},
               {endOfFirst, 1},
               {endOfFirst + 11, 1},
               {endOfSecond - 1, 1},
               {endOfSecond, 2},
               {image.size() - 1, 2},
               {image.size(), 3}};
  for (const auto& c : cases) {
    Bytes part(image.begin(), image.begin() + static_cast<long>(c.bytes));
    ParsedImage parsed = ParseFileImage(part, test::Dsp());
    EXPECT_EQ(parsed.count, 3);
    EXPECT_EQ(parsed.items.size(), c.items) << c.bytes << " bytes";
  }
}

// The count is reported as stored even when it is refused and no items are read. The two cases
// with identifiers 5 and 1 show where the parser goes on: item1 is found only if the unknown type
// skips no data and type 1 skips exactly one word, whatever length is stored.
TEST(FlashItems, ParseOfDamagedImages) {
  const Bytes item1 = Cat({Word(1), Word(1), Word(4), Word(99)});
  struct Case {
    const char* what;
    Bytes image;
    int32_t count;
    std::vector<int32_t> ids;
  } cases[] = {
      {"count too large", Cat({Word(257), item1}), 257, {}},
      {"negative count", Cat({Word(-1), item1}), -1, {}},
      {"count limits the items", Cat({Word(1), item1, item1}), 1, {1}},
      {"negative length ends the parse", Cat({Word(2), Word(5), Word(3), Word(-4), item1}), 2, {}},
      {"unknown type consumes no data",
       Cat({Word(2), Word(5), Word(12), Word(4), item1}),
       2,
       {5, 1}},
      {"type 1 consumes one word whatever L says",
       Cat({Word(2), Word(5), Word(1), Word(8), Word(3), item1}),
       2,
       {5, 1}},
  };
  for (const auto& c : cases) {
    ParsedImage parsed = ParseFileImage(c.image, test::Dsp());
    EXPECT_EQ(parsed.count, c.count) << c.what;
    std::vector<int32_t> ids;
    for (const auto& item : parsed.items) ids.push_back(item.id);
    EXPECT_EQ(ids, c.ids) << c.what;
  }
}

TEST(FlashDirectory, RecordHoldsTheLiveEntriesAndFitsTheDirectoryArea) {
  std::vector<DirEntry> entries{
      {true, 0x10001, 0x4800, 300}, {false, 0x10002, 0x4B00, 10}, {true, 0x20000, 0x4C00, 20}};
  Bytes record = BuildDirectoryRecord(entries);
  EXPECT_EQ(record, Cat({Word(2), Word(0x10001), Word(0x4800), Word(300), Word(0), Word(0x20000),
                         Word(0x4C00), Word(20), Word(0)}));
  std::vector<DirEntry> parsed = ParseDirectoryEntries(record, 2, test::Dsp());
  ASSERT_EQ(parsed.size(), 2u);
  EXPECT_EQ(parsed[1].id, 0x20000);
  EXPECT_EQ(parsed[1].address, 0x4C00);
  EXPECT_EQ(parsed[1].length, 20);

  // With 128 live entries the count and four words each would take 2,052 bytes. The record stops
  // at 2,048, which leaves out just the last entry's closing zero word; its length still fits at
  // offset 2,044. The deleted entry is not counted.
  std::vector<DirEntry> full(128, DirEntry{true, 1, 0x4800, 4});
  full.push_back(DirEntry{false, 2, 0, 0});
  record = BuildDirectoryRecord(full);
  EXPECT_EQ(record.size(), 2048u);
  EXPECT_EQ(test::Dsp().cByteWord(record.data(), 0), 128);
  EXPECT_EQ(test::Dsp().cByteWord(record.data(), 2044), 4);  // length of the last entry
}

TEST(FlashDirectory, FirstFitTakesTheFirstRunOfOneMorePageThanTheImageNeeds) {
  // Live files at pages 72-75 and 80-511.
  const std::vector<DirEntry> files{{true, 1, 72 * 256, 4 * 256},
                                    {true, 2, 80 * 256, 432 * 256},
                                    {false, 3, 76 * 256, 4 * 256},
                                    {true, 4, 76 * 256, 0}};
  // The pages needed are size / 256 + 1: 1,000 and 1,023 bytes need 4 and fit the gap at pages 76
  // to 79, while 1,024 needs 5 and does not. The skip value is the index of an entry whose pages
  // count as free; 99 matches none. Skipping entry 0 opens pages 72 to 79, and skipping entry 1
  // opens 76 to 511, still too few for the 501 pages of the last case.
  struct Case {
    int64_t size;
    size_t skip;
    int32_t page;
  } cases[] = {
      {1000, 99, 76},     {1023, 99, 76},
      {1024, 99, -1},  // a multiple of 256 takes one page more
      {1024, 0, 72},   // the entry being replaced frees its own pages
      {4, 99, 76},        {3 * 256 + 1, 1, 76},
      {500 * 256, 1, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FirstFitPage(files, c.skip, c.size), c.page) << c.size << " skip " << c.skip;
  }
  EXPECT_EQ(FirstFitPage({}, 0, 1000), 72);
  // Entries pointing outside the flash take no page and overflow nothing.
  EXPECT_EQ(FirstFitPage({{true, 1, -512, 2048}, {true, 2, 600 * 256, 256}}, 9, 10), 72);
}

TEST(FlashDirectory, FreeBytesCountEveryEntryAtLeastOnePage) {
  EXPECT_EQ(DirectoryFreeBytes({}), 112640);
  // Each entry costs length / 256 + 1 pages, deleted ones included: 0 bytes take 1 page, 256 take
  // 2 and 1,000 take 4, which leaves 110,848 bytes.
  EXPECT_EQ(
      DirectoryFreeBytes({{true, 1, 0x4800, 0}, {false, 2, 0x4900, 256}, {true, 3, 0x4B00, 1000}}),
      112640 - 256 - 512 - 1024);
}

}  // namespace
}  // namespace qv
