/*
 * Checks the conversions that need no file or flash: items to and from their text form, object
 * file text to program digits, a file time to the date text, and the messages that describe how
 * two sets of items differ. Inputs are given as strings and lists in memory, so each rule can be
 * tried at its exact limit. The messages are compared in full, including their blanks and line
 * ends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "app_object_file.h"
#include "flash_compare.h"
#include "flash_text_form.h"
#include "tek_record.h"

namespace qv {
namespace {

std::vector<FlashItem> Items(std::initializer_list<FlashItem> list) {
  return list;
}

// The file starts with the identifier in decimal and the number of items. The last field of an
// item line is the length of the data text, not of the stored bytes: "-17" gives 3 and "00FF"
// gives 4. Deleted items are written too, with status 0 instead of -1.
TEST(FlashTextForm, WritesEveryItemWithItsStatusAndDataTextLength) {
  std::vector<FlashItem> items;
  AddItem(items, 2, 3, "Line, with comma");
  AddItem(items, 5, 1, "-17");
  AddItem(items, 10, 5, "00FF");
  items[1].live = false;
  EXPECT_EQ(FormatTextForm(0x20001, items),
            "131073\r\n3\r\n"
            "2,-1,3,16\r\nLine, with comma\r\n"
            "5,0,1,3\r\n-17\r\n"
            "10,-1,5,4\r\n00FF\r\n");
}

TEST(FlashTextForm, ReadsBackWhatWasWrittenEvenDataWithCommasAndLineEnds) {
  std::vector<FlashItem> items;
  AddItem(items, 0, 3, "Title");
  // The data is taken by its announced length and not up to a comma or line end, so this text
  // comes back whole.
  AddItem(items, 1, 4, "a,b\r\nc");
  AddItem(items, 7, 1, "123456");
  AddItem(items, 10, 5, "0A0B0C");
  AddItem(items, 11, 2, "");
  TextFormFile file;
  std::string description;
  ASSERT_TRUE(ParseTextForm(FormatTextForm(0x10003, items), file, description)) << description;
  EXPECT_EQ(file.id, 0x10003);
  ASSERT_EQ(file.items.size(), items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(file.items[i].id, items[i].id);
    EXPECT_EQ(file.items[i].status, -1);
    EXPECT_EQ(file.items[i].type, items[i].type);
    EXPECT_EQ(file.items[i].data, items[i].data);
  }
}

// The identifier counts as read once its own line is good, even if the item count is missing after
// it. An item is kept only when its header and data are complete: "short" and its line end make 7
// characters where 9 are announced, so item 2 is left out.
TEST(FlashTextForm, FaultsKeepWhatWasReadBefore) {
  struct Case {
    const char* text;
    const char* description;
    bool hasId;
    size_t items;
  } cases[] = {
      {"", "Input past end of file", false, 0},
      {"abc\r\n1\r\n", "Type mismatch", false, 0},
      {"65536\r\n", "Input past end of file", true, 0},
      {"65536\r\n2\r\n1,-1,3,2\r\nab\r\n", "Input past end of file", true, 1},
      {"65536\r\n2\r\n1,-1,3,2\r\nab\r\n2,-1,3,9\r\nshort\r\n", "Input past end of file", true, 1},
      {"65536\r\n1\r\n1,-1,3,-2\r\nab\r\n", "Invalid procedure call or argument", true, 0},
      {"65536\r\n1\r\n1,x,3,2\r\nab\r\n", "Type mismatch", true, 0},
      {"4294967296\r\n0\r\n", "Overflow", false, 0},
      // A huge announced count ends at the end of the text.
      {"65536\r\n2000000000\r\n1,-1,3,2\r\nab\r\n", "Input past end of file", true, 1},
  };
  for (const auto& c : cases) {
    TextFormFile file;
    std::string description;
    EXPECT_FALSE(ParseTextForm(c.text, file, description)) << c.text;
    EXPECT_EQ(description, c.description) << c.text;
    EXPECT_EQ(file.hasId, c.hasId) << c.text;
    EXPECT_EQ(file.items.size(), c.items) << c.text;
  }
}

using test::TekRecord;

// The length field counts the characters after the "%", six of them header, so "%04" is too short
// for a record and "%20" asks for 32 characters that are not there. Such records are passed over
// and the search goes on at the next "%". Data is joined in file order without regard to
// addresses, and an odd number of digits is not padded: "01020" is followed directly by "1122".
TEST(TekHex, ExtractsTheDataDigitsOfEveryRecord) {
  const std::string valid = TekRecord('6', "1", "00FF");
  struct Case {
    const char* what;
    std::string text;
    std::string digits;
  } cases[] = {
      {"two records, eight-digit addresses",
       TekRecord('6', "00004800", "A1B2C3D4E5F601") + "\r\n" +
           TekRecord('6', "00010020", "11223344") + "\r\n",
       "A1B2C3D4E5F60111223344"},
      {"address lengths 1, 4 and 6",
       TekRecord('6', "5", "01020") + "\r\n" + TekRecord('6', "4100", "1122") + "\r\n" +
           TekRecord('6', "123456", "ABCD"),
       "010201122ABCD"},
      {"end record without data", TekRecord('6', "00", "0123") + TekRecord('8', "00004800", ""),
       "0123"},
      {"no records", "no percent signs here", ""},
      {"record shorter than its header is skipped", "%046004FFFF" + valid, "00FF"},
      {"record cut off by the end is skipped", valid + "%20600810", "00FF"},
      {"length that is not hexadecimal is skipped", "%G06001100" + valid, "00FF"},
  };
  for (const auto& c : cases) EXPECT_EQ(ExtractProgramDigits(c.text), c.digits) << c.what;
}

TEST(TekHex, DigitsBeyondWhatAFlashHoldsGiveNone) {
  // Records of 248 data digits (length 0xFF, one address digit), and one of the rest.
  auto program = [](size_t digits) {
    std::string text;
    // Takes up to 248 digits a round, the most that fit with one address digit, since 6 + 1 + 248
    // is 255 or 0xFF. The last record holds the rest.
    for (; digits > 0; digits -= std::min<size_t>(digits, 248)) {
      const size_t n = std::min<size_t>(digits, 248);
      text += TekRecord('6', "0", std::string(n, '7')) + "\r\n";
    }
    return text;
  };
  EXPECT_EQ(ExtractProgramDigits(program(kMaxProgramDigits)), std::string(kMaxProgramDigits, '7'));
  // One digit too many gives no result at all instead of a shortened program.
  EXPECT_EQ(ExtractProgramDigits(program(kMaxProgramDigits + 1)), std::nullopt);
  std::string overlapping;  // each "%" takes in the 249 characters after it
  while (overlapping.size() < 10000) overlapping += "%FF0000";
  EXPECT_EQ(ExtractProgramDigits(overlapping), std::nullopt);
}

TEST(AppFileDate, DayWithoutLeadingZeroMonthNameAndTwentyFourHourClock) {
  std::tm t{};
  // tm_year counts from 1900 and tm_mon from 0, so these values mean March 2024.
  t.tm_year = 124;
  t.tm_mon = 2;
  t.tm_mday = 5;
  t.tm_hour = 9;
  t.tm_min = 7;
  t.tm_sec = 3;
  EXPECT_EQ(FormatAppFileDate(t), "5 Mar 2024, 09:07:03");
  t.tm_mon = 11;
  t.tm_mday = 31;
  t.tm_hour = 23;
  EXPECT_EQ(FormatAppFileDate(t), "31 Dec 2024, 23:07:03");
}

// Differing list sizes give one message and end the comparison. The size includes deleted items,
// so a list with a deleted item 2 still gets as far as the item checks, where that item counts as
// not found. A type mismatch does not stop the length and data checks, and item 9, which is only
// in the current list, is not reported.
TEST(CompareItems, ReportsEachDifferenceOfTheLiveItemsInDiskOrder) {
  const auto disk = Items({{true, 1, 1, "0042", 4},
                           {true, 2, 3, "Title", 6},
                           {true, 3, 3, "abc", 4},
                           {true, 4, 5, "00", 1}});
  struct Case {
    const char* what;
    std::vector<FlashItem> current;
    std::string message;
  } cases[] = {
      {"equal; numbers compared as numbers",
       Items({{true, 1, 1, "42", 4},
              {true, 2, 3, "Title", 6},
              {true, 3, 3, "abc", 4},
              {true, 4, 5, "00", 1}}),
       ""},
      {"type, length and data",
       Items({{true, 1, 1, "42", 4},
              {true, 2, 4, "title", 7},
              {true, 3, 3, "abc", 4},
              {true, 4, 5, "00", 1}}),
       "Item #2: TYPE mismatch, CompareFile=3, TargetFile=4\r\n"
       "Item #2: LENGTH mismatch, CompareFile=6, TargetFile=7\r\n"
       "Item #2: DATA mismatch, CompareFile=Title, TargetFile=title\r\n"},
      {"missing and deleted items",
       Items({{true, 1, 1, "43", 4},
              {false, 2, 3, "Title", 6},
              {true, 3, 3, "abc", 4},
              {true, 9, 5, "00", 1}}),
       "Item #1: DATA mismatch, CompareFile=0042, TargetFile=43\r\n"
       "Item #2: Was not found in target file.\r\n"
       "Item #4: Was not found in target file.\r\n"},
      {"different counts", Items({{true, 1, 1, "42", 4}}),
       "Different number of file items:  CompareFile=4, TargetFile=1"},
  };
  for (const auto& c : cases) EXPECT_EQ(CompareItemLists(disk, c.current), c.message) << c.what;
}

// The lengths are compared first, in bytes: 10 digits are 5 bytes and 12 are 6. Only equal lengths
// are compared digit by digit, with places counted from 1, so the F in "0123F567F9" is found at
// index 5 and a second difference follows at 9. A deleted item 10 is treated as absent.
TEST(CompareProgram, ComparesItemTenWithTheObjectFileDigits) {
  const auto program = Items({{true, 0, 3, "T", 2}, {true, 10, 5, "0123456789", 5}});
  struct Case {
    const char* what;
    std::vector<FlashItem> current;
    std::string digits;
    std::string message;
  } cases[] = {
      {"equal", program, "0123456789", ""},
      {"one byte longer", program, "012345678900",
       "Flash file is 5 bytes while app.x is 6 bytes long. "},
      {"two digits differ", program, "0123F567F9",
       "Binary data mismatch in 2 places starting at index 5! "},
      {"letter case counts", Items({{true, 10, 5, "0A", 1}}), "0a",
       "Binary data mismatch in 1 places starting at index 2! "},
      {"no item 10", Items({{true, 0, 3, "T", 2}, {false, 10, 5, "00", 1}}), "00",
       "Flash file has no binary data! "},
      {"item 10 not binary", Items({{true, 10, 3, "00", 3}}), "00",
       "Flash file item 10 is not binary data type!"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareProgram(c.current, c.digits, "app.x"), c.message) << c.what;
  }
}

}  // namespace
}  // namespace qv
