/*
 * Pins down the formats of the simulated unit: items in a file image, files and directory in the
 * flash, their text description, the block commands, Tek hex records and the effect of unequal
 * line speeds. Several tests go out and back, building data with one function and reading it with
 * its counterpart, while fixed bytes and addresses keep both from drifting together. The flash
 * command tests send a series of commands to one FlashMemory, so the order of their commands
 * counts.
 */
#include <gtest/gtest.h>

#include <string>

#include "emulator.h"

namespace qv::sim {
namespace {

using namespace std::string_literals;

TEST(FileImage, ItemsAreStoredAsTheHostReadsThem) {
  struct Case {
    FlashItem item;
    std::string stored;    // length word and data bytes
    std::string readBack;  // the data a reader gets
  };
  const std::string text63(63, 'x');
  const std::string text70(70, 'y');
  // The length word counts the stored bytes, lowest byte first: ten digits and their NUL give
  // 0x0B. Text of 70 characters is cut to 64 and then has no NUL. An unknown type such as 9 is
  // stored with length 0. The literal is split before "0123" because \0 followed by digits would
  // be read as one octal escape.
  const Case cases[] = {
      {{1, 1, "-2"}, "\x04\0\0\0\xFE\xFF\xFF\xFF"s, "-2"},
      {{2, 3, "0123456789"},
       "\x0B\0\0\0"
       "0123456789\0"s,
       "0123456789"},
      {{3, 2, text63}, "\x40\0\0\0"s + text63 + " ", text63 + " "},
      {{4, 3, text70}, "\x40\0\0\0"s + text70.substr(0, 64), text70.substr(0, 64)},
      {{5, 4, "abc"},
       "\x04\0\0\0"
       "abc\0"s,
       "abc"},
      {{6, 5, "00FFa5"}, "\x03\0\0\0\x00\xFF\xA5"s, "00FFA5"},
      {{7, 9, "ignored"}, "\0\0\0\0"s, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item.id);
    const std::string image = EncodeFileImage({kOtherFile | 1, {c.item}});
    // The first 12 bytes of the image are skipped; the comparison begins at the length word.
    EXPECT_EQ(image.substr(12), c.stored);
    std::string flash, error;
    ASSERT_TRUE(BuildFlash({{kOtherFile | 1, {c.item}}}, flash, error));
    std::vector<FlashFile> files;
    ASSERT_TRUE(ReadFlashFiles(flash, files, error)) << error;
    EXPECT_EQ(files.at(0).items.at(0).data, c.readBack);
  }
}

TEST(FlashLayout, DirectoryAtItsAddressAndFilesFromPage72) {
  const auto files = TypicalFlashFiles(Model::QV4480, "10A3F00000000009");
  std::string flash, error;
  ASSERT_TRUE(BuildFlash(files, flash, error));
  std::vector<DirectoryEntry> entries;
  ASSERT_TRUE(ReadFlashDirectory(flash, entries, error));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].fileId, kSystemFile | 0);
  // 0x4800 is 18432, or 72 pages of 256 bytes.
  EXPECT_EQ(entries[0].address, 0x4800u);
  EXPECT_EQ(entries[1].address % kPageSize, 0u);
  // Besides starting on a page boundary, the second file must lie wholly behind the first.
  EXPECT_GT(entries[1].address, entries[0].address + entries[0].length);
  std::vector<FlashFile> back;
  ASSERT_TRUE(ReadFlashFiles(flash, back, error));
  EXPECT_EQ(back, files);
  EXPECT_EQ(back[1].items[1].data, "4480R102A.X");
}

TEST(FlashLayout, ErasedFlashAndOversizedContentsAreReported) {
  std::vector<DirectoryEntry> entries;
  std::string error;
  EXPECT_FALSE(ReadFlashDirectory(ErasedFlash(), entries, error));
  // Erased flash is all one bits, so the file count reads as -1.
  EXPECT_EQ(error, "invalid directory (file count -1)");
  std::string flash;
  // The 240000 digits stand for 120000 bytes. Eight blocks of 16384 bytes make 131072, but files
  // start at 18432, which leaves only 112640.
  const FlashFile huge{kApplicationFile | 1, {{10, 5, std::string(2 * 120000, 'A')}}};
  EXPECT_FALSE(BuildFlash({huge}, flash, error));
  EXPECT_EQ(error, "file 0x10001 does not fit into the flash");
}

TEST(Description, RoundTripsAndNamesTheBadLine) {
  const auto files = TypicalFlashFiles(Model::QV3310, "10A3F00000000001");
  std::vector<FlashFile> parsed;
  std::string error;
  ASSERT_TRUE(ParseFlashDescription("# unit\n" + DescribeFiles(files), parsed, error)) << error;
  EXPECT_EQ(parsed, files);
  // CRs before a line end belong to the line end, however many there are, so the value reads
  // back the same once described.
  ASSERT_TRUE(
      ParseFlashDescription("file 0x30000 7\r\nitem 0 3 two  words \r\r\r\n", parsed, error));
  // The id is the type combined with the number: 0x30000 and 7 give 0x30007.
  EXPECT_EQ(parsed.at(0).fileId, 0x30007u);
  // The double blank inside and the blank at the end belong to the value; only the line end is
  // removed.
  EXPECT_EQ(parsed.at(0).items.at(0).data, "two  words ");
  std::vector<FlashFile> again;
  ASSERT_TRUE(ParseFlashDescription(DescribeFiles(parsed), again, error)) << error;
  EXPECT_EQ(again, parsed);

  // Empty lines count towards the line number. Cut to 32 bits, 0x100020000 would pass as 0x20000,
  // 4294967296 as 0 and 4294967297 as 1.
  const std::pair<std::string, const char*> bad[] = {
      {"item 0 3 x\n", "line 1: item before any file"},
      {"file 0x20000\n", "line 1: expected 'file TYPE NUMBER'"},
      {"file 0x20000 0\nitem 3 1 many\n", "line 2: a type 1 item needs a number"},
      {"file 0x20000 0\n\nitem x 3 t\n", "line 3: expected 'item ID TYPE DATA'"},
      // Numbers too large for their field are refused, not cut into other values.
      {"file 0x100020000 0\n", "line 1: expected 'file TYPE NUMBER'"},
      {"file 0x20000 0\nitem 0 0x100000001 t\n", "line 2: expected 'item ID TYPE DATA'"},
      {"file 0x20000 0\nitem 4294967296 3 t\n", "line 2: expected 'item ID TYPE DATA'"},
      {"file 0x20000 0\nitem 3 1 4294967297\n", "line 2: a type 1 item needs a number"},
      // A number is the whole value: a NUL byte does not end it early, and it is decimal as the
      // flash stores it (hexadecimal would have been stored as 0).
      {"file 0x20000 0\nitem 3 1 \0\0\0\x80 3\n"s, "line 2: a type 1 item needs a number"},
      {"file 0x20000 0\nitem 3 1 7\0 8\n"s, "line 2: a type 1 item needs a number"},
      {"file 0x20000 0\nitem 3 1 0x10\n", "line 2: a type 1 item needs a number"},
      {"file 0x20000\0 0\n"s, "line 1: expected 'file TYPE NUMBER'"},
      {"folder 1 2\n", "line 1: unknown statement 'folder'"},
  };
  for (const auto& [text, message] : bad) {
    EXPECT_FALSE(ParseFlashDescription(text, parsed, error)) << text;
    EXPECT_EQ(error, message);
  }
}

TEST(FlashCommands, AnswersAndBounds) {
  // Blocks run from 0 to 7 and offsets from 0 to 16383, so two bytes can be read at 16382 but not
  // at 16383. Written data needs its quotes and an even number of hexadecimal digits.
  const std::pair<const char*, const char*> cases[] = {
      {"FL0", "OK"},
      {"FL7", "OK"},
      {"FL8", "ERR"},
      {"FL", "ERR"},
      {"FL-1", "ERR"},
      {"FR0|2", "\"FFFF\""},
      {"FR16382|2", "\"FFFF\""},
      {"FR16383|2", "ERR"},
      {"FR0|0", "ERR"},
      {"FR0", "ERR"},
      {"FW0|\"0A\"", "OK"},
      {"FW0|\"0G\"", "ERR"},
      {"FW0|0A", "ERR"},
      {"FW0|\"0A0\"", "ERR"},
      {"FW16383|\"0A0B\"", "ERR"},
      {"FERASE7", "OK"},
      {"FERASE8", "ERR"},
      {"FS7", "OK"},
      {"FS 7", "ERR"},
  };
  FlashMemory memory;
  // All commands go to the same memory, so the reads that expect FFFF have to come before the
  // write to offset 0.
  for (const auto& [command, answer] : cases) EXPECT_EQ(memory.command(command, false), answer);
  // No value means that the line is not a flash command at all, while ERR answers one that is
  // malformed or out of range.
  EXPECT_EQ(memory.command("FX1", false), std::nullopt);
  EXPECT_EQ(memory.command("CGMD", false), std::nullopt);
}

TEST(FlashCommands, SaveProgramsOnlyClearedBitsUnlessErasedFirst) {
  FlashMemory memory;
  auto run = [&](const std::string& command) { EXPECT_EQ(memory.command(command, false), "OK"); };
  // FL loads a block into the buffer, FW changes the buffer and FS programs it into the block.
  // Programming only clears bits, so 0F followed by F0 leaves 0F & F0 = 00.
  run("FL2");
  run("FW5|\"0F\"");
  run("FS2");
  run("FW5|\"F0\"");
  run("FS2");
  EXPECT_EQ(memory.bytes()[2 * kBlockSize + 5], '\0');
  // After the erase the byte is FF again. The buffer still holds F0 from the last FW, so saving it
  // now gives F0.
  run("FERASE2");
  run("FS2");
  EXPECT_EQ(memory.bytes()[2 * kBlockSize + 5], '\xF0');
  run("FL2");
  EXPECT_EQ(memory.command("FR4|3", false), "\"FFF0FF\"");
  // With true as the second argument even a valid save is refused.
  EXPECT_EQ(memory.command("FS2", true), "ERR");
}

TEST(TekHex, DecodesKnownRecordAndRejectsDamagedOnes) {
  TekHexRecord record;
  std::string error;
  // 1A is the length, 26 characters after the percent sign. Then come type 6, checksum 26, 8
  // address digits, the address and six blanks as data. The digit values outside the checksum add
  // up to 38, which is 0x26.
  ASSERT_TRUE(DecodeTekHex("%1A626810000000202020202020", record, error)) << error;
  EXPECT_EQ(record.type, kTekHexData);
  EXPECT_EQ(record.address, 0x10000000u);
  EXPECT_EQ(record.data, "      ");

  const std::string data = "\x12\x34\xAB"s;
  ASSERT_TRUE(DecodeTekHex(EncodeTekHex(kTekHexData, 0xC0DE, data), record, error));
  EXPECT_EQ(record.address, 0xC0DEu);
  EXPECT_EQ(record.data, data);

  // A wrong length also upsets the sum, so the expected message shows that the length is checked
  // first. The record with a blank in it keeps both its length and its sum, and is refused for the
  // character alone.
  const std::pair<const char*, const char*> bad[] = {
      {"%1A626810000000202020202021", "checksum mismatch"},
      {"%1B626810000000202020202020", "length mismatch"},
      {"%1A626810000000202020 20202", "invalid character"},
      {"1A626810000000202020202020", "not a record"},
      {"", "not a record"},
  };
  for (const auto& [line, message] : bad) {
    EXPECT_FALSE(DecodeTekHex(line, record, error)) << line;
    EXPECT_EQ(error, message) << line;
  }
}

TEST(LineSpeedGarbling, MismatchedSpeedsNeverFormALine) {
  const std::string answer = "QV-3310 Software Version [1.02] (1)\r";
  EXPECT_EQ(AcrossLine(answer, 9600, 9600), answer);
  for (const auto& [sender, receiver] :
       {std::pair{9600, 115200}, std::pair{115200, 9600}, std::pair{19200, 9600}}) {
    const std::string seen = AcrossLine(answer, sender, receiver);
    EXPECT_FALSE(seen.empty());
    // The s suffix keeps the NUL in the set of characters searched for. With no CR arriving, the
    // receiver does not see the end of a line.
    EXPECT_EQ(seen.find_first_of("\r\0"s), std::string::npos);
    for (char c : seen) EXPECT_NE(c & 0x80, 0);
  }
  // A character takes 10 bits on the wire: 96 of them at 9600 need 0.1 s, and one at 115200 needs
  // 86.8 microseconds, given as 87.
  EXPECT_EQ(WireTimeUs(96, 9600), 100000u);
  EXPECT_EQ(WireTimeUs(1, 115200), 87u);
}

}  // namespace
}  // namespace qv::sim
