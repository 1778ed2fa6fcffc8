/*
 * Drives the flash class against a simulated unit on a simulated serial port and checks it from
 * three sides: what its calls return, which commands the unit heard and what the unit's flash then
 * holds. A test builds a raw flash image, hands it to Plug, usually reads the directory into
 * memory, then adds items and saves. Saving a file sends its data to the unit, but its directory
 * entry stays in memory until SaveDirectory writes it. The flash object is relinked, not rebuilt,
 * when a test plugs another unit.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "clock.h"
#include "com_generic.h"
#include "emulator.h"
#include "qvxxxx_flash2.h"

namespace qv {
namespace {

// The upper 16 bits of an entry's id are the file type and the lower 16 the number: 0x10003 is
// file 3 of type 0x10000.
constexpr int32_t kApp = 0x10000;

// Stores v low byte first, so 3 becomes 03 00 00 00. The string must already reach at + 3, as
// nothing is appended.
void PutWord(std::string& flash, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) flash[at + i] = static_cast<char>(v >> (8 * i));
}

struct RawEntry {
  uint32_t id, address, length;
};

// An erased flash whose directory holds these entries under this count word.
std::string FlashWithDirectory(const std::vector<RawEntry>& entries, uint32_t count) {
  std::string flash = sim::ErasedFlash();
  PutWord(flash, 0x4000, count);
  for (size_t i = 0; i < entries.size(); ++i) {
    PutWord(flash, 0x4004 + 16 * i, entries[i].id);
    PutWord(flash, 0x4008 + 16 * i, entries[i].address);
    PutWord(flash, 0x400C + 16 * i, entries[i].length);
    // The fourth word of entry 127 would lie at 0x4010 + 16 * 127 = 0x4800, the first byte of the
    // file area, so it is left out.
    if (i < 127) PutWord(flash, 0x4010 + 16 * i, 0);
  }
  return flash;
}

std::string FlashWithDirectory(const std::vector<RawEntry>& entries) {
  return FlashWithDirectory(entries, static_cast<uint32_t>(entries.size()));
}

// A type-5 item of L bytes makes an image of 16 + L bytes.
std::string BinaryData(size_t bytes, const char* pair = "5A") {
  // Data of type 5 is hex text, two characters a byte: BinaryData(2) gives 5A5A. The other 16
  // bytes are the file's count word and the item's id, type and length.
  std::string data;
  for (size_t i = 0; i < bytes; ++i) data += pair;
  return data;
}

// Returns false and records nothing for a name other than the one expected, so a wrong name shows
// as missing percents.
struct Progress : FlashStatusTarget {
  bool CallByName(const std::string& procName, double percent) override {
    if (procName != "x_callback_FlashSaveStatus") return false;
    percents.push_back(percent);
    return true;
  }
  std::vector<double> percents;
};

// The values GetFileInfo hands back. In these tests status is -1 for a live entry and 0 for one
// given up.
struct Info {
  int32_t status = 0, type = 0, number = 0, offset = 0, length = 0;
  bool operator==(const Info&) const = default;
};

class FlashOnUnit : public ::testing::Test {
 protected:
  void Plug(const std::string& flash, sim::Faults faults = {}) {
    sim::InstrumentConfig config = sim::DefaultConfig(sim::Model::QV3310);
    config.faults = std::move(faults);
    // A unit must outlive the ports it is attached to, and the ports the channel.
    flash_.Unlink();
    com_.reset();
    ports_.reset();
    unit_ = std::make_unique<sim::Instrument>(config);
    unit_->setFlash(flash);
    ports_ = std::make_unique<sim::SimPortProvider>(clock_);
    ports_->attach(1, *unit_);
    com_ = std::make_unique<cls_QVComGeneric>(clock_, *ports_);
    ASSERT_TRUE(com_->A_ComOpen("LINK=COM1\r\nBAUD=9600\r\nTIMEOUT=1000", error_)) << error_;
    ASSERT_TRUE(flash_.LinkToDevice(*com_, error_));
  }

  // The flash commands the unit heard since the last call.
  std::vector<std::string> Heard() {
    std::vector<std::string> all = unit_->commands();
    std::vector<std::string> recent(all.begin() + static_cast<long>(seen_), all.end());
    seen_ = all.size();
    return recent;
  }

  // The commands with the data of every "FW" cut down to its byte count.
  std::vector<std::string> HeardBriefly() {
    std::vector<std::string> brief;
    for (std::string c : Heard()) {
      size_t quote = c.find('"');
      // The data stands between two quotes as hex pairs: in FW0|"5A5A" the first quote is at 4 of
      // 10 characters, so (10 - 4 - 2) / 2 = 2 and the result is FW0|2.
      if (c.rfind("FW", 0) == 0 && quote != std::string::npos) {
        c = c.substr(0, quote) + std::to_string((c.size() - quote - 2) / 2);
      }
      brief.push_back(c);
    }
    return brief;
  }

  int32_t ReadDirectory() {
    int32_t n = -1;
    EXPECT_TRUE(flash_.ReadDirectory(n, error_)) << error_;
    return n;
  }

  Info FileInfo(int32_t index) {
    Info i;
    EXPECT_TRUE(flash_.GetFileInfo(index, i.status, i.type, i.number, i.offset, i.length));
    return i;
  }

  // SaveFileToFlash takes type and number by reference and may change them; the copies here let
  // tests pass constants.
  bool Save(int32_t type, int32_t number, bool withStatus = false) {
    return flash_.SaveFileToFlash(type, number, error_, withStatus);
  }

  // Decodes the flash with the simulator's own reader, so a mistake shared by saving and reading
  // in the class under test can show up.
  std::vector<sim::FlashFile> UnitFiles() {
    std::vector<sim::FlashFile> files;
    std::string error;
    EXPECT_TRUE(sim::ReadFlashFiles(unit_->flash(), files, error)) << error;
    return files;
  }

  // Destroyed from the bottom up, so flash_ goes before com_, com_ before ports_ and ports_ before
  // unit_, the same order Plug uses. Keep the declarations in this order.
  VirtualClock clock_;
  std::unique_ptr<sim::Instrument> unit_;
  std::unique_ptr<sim::SimPortProvider> ports_;
  std::unique_ptr<cls_QVComGeneric> com_;
  cls_QVxxxxFlash2 flash_;
  std::string error_;
  size_t seen_ = 0;
};

TEST_F(FlashOnUnit, DirectoryCountsOutsideZeroTo128AreRefused) {
  struct Case {
    uint32_t count;
    const char* message;
  } cases[] = {{129, "Invalid or corrupted directory structure"},
               {0xFFFFFFFF, "Invalid or corrupted directory structure"},
               {128, ""},
               {0, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    Plug(
        FlashWithDirectory(std::vector<RawEntry>(c.count == 128 ? 128 : 0, {kApp, 0, 0}), c.count));
    int32_t n = -1;
    EXPECT_EQ(flash_.ReadDirectory(n, error_), *c.message == 0);
    EXPECT_EQ(error_, c.message);
    EXPECT_EQ(n, *c.message ? 0 : static_cast<int32_t>(c.count));
    Info info;
    EXPECT_EQ(flash_.GetFileInfo(0, info.status, info.type, info.number, info.offset, info.length),
              c.count == 128);
  }
}

// The first read takes 256 bytes, room for the count word and 15 entries (4 + 15 * 16 = 244). With
// 16 entries the need is 260, and all of it is read again from offset 0. For 128 entries the sum
// is 2052, but the read stops at 2048, where the file area begins.
TEST_F(FlashOnUnit, DirectoryOfMoreThan15EntriesIsReadAgainWhole) {
  struct Case {
    size_t entries;
    std::vector<std::string> commands;
  } cases[] = {
      {15, {"FL1", "FR0|256"}},
      {16, {"FL1", "FR0|256", "FR0|260"}},
      {128, {"FL1", "FR0|256", "FR0|2048"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entries);
    std::vector<RawEntry> entries;
    for (uint32_t i = 0; i < c.entries; ++i) entries.push_back({0x30000u + i, 0x4800 + i * 256, i});
    Plug(FlashWithDirectory(entries));
    // The new unit's list starts empty. Left at 2 from the 15-entry case, seen_ would hide FL1 and
    // the first FR of the next.
    seen_ = 0;
    flash_.MaxFlashTransferSize(4096);
    EXPECT_EQ(ReadDirectory(), static_cast<int32_t>(c.entries));
    EXPECT_EQ(Heard(), c.commands);
    const auto last = static_cast<int32_t>(c.entries - 1);
    EXPECT_EQ(FileInfo(last), (Info{-1, 0x30000, last, 0x4800 + last * 256, last}));
  }
}

TEST_F(FlashOnUnit, ReadsInTransfersOfAtMostTheTransferSize) {
  // 20 entries need 4 + 20 * 16 = 324 bytes. The first read of 256 and the second of 324 are split
  // separately, into 100 + 100 + 56 and 3 * 100 + 24.
  std::vector<RawEntry> entries(20, {kApp | 1, 0x4800, 10});
  Plug(FlashWithDirectory(entries));
  flash_.MaxFlashTransferSize(100);
  ReadDirectory();
  EXPECT_EQ(Heard(), (std::vector<std::string>{"FL1", "FR0|100", "FR100|100", "FR200|56", "FR0|100",
                                               "FR100|100", "FR200|100", "FR300|24"}));

  // A transfer size below 1 moves one byte per command rather than never finishing.
  flash_.MaxFlashTransferSize(0);
  EXPECT_EQ(ReadDirectory(), 20);
  const auto commands = Heard();
  EXPECT_EQ(commands.size(), 1u + 256 + 324);
  EXPECT_EQ(commands.back(), "FR323|1");
}

TEST_F(FlashOnUnit, FirstFitPlacesTheImageInTheFirstLargeEnoughGap) {
  // Live files at pages 72-75 and 80-511.
  Plug(FlashWithDirectory({{kApp | 1, 72 * 256, 4 * 256}, {kApp | 2, 80 * 256, 432 * 256}}));
  ReadDirectory();
  // 984 bytes of data make an image of 1000, which takes the 4 free pages 76-79, so it starts at
  // 76 * 256 = 0x4C00.
  flash_.AddFileItem(10, 5, BinaryData(1000 - 16));
  ASSERT_TRUE(Save(kApp, 3)) << error_;
  EXPECT_EQ(FileInfo(2), (Info{-1, kApp, 3, 0x4C00, 1000}));

  // The same item id replaces the data, so the image is 1024 bytes and not the sum of both. It is
  // refused where 1000 bytes fitted, and the entry is given up with offset and length 0, which
  // frees pages 76-79 for the next save.
  flash_.AddFileItem(10, 5, BinaryData(1024 - 16));
  EXPECT_FALSE(Save(kApp, 3));
  EXPECT_EQ(error_, "Not enough continuous free space to save file");
  EXPECT_EQ(FileInfo(2), (Info{0, kApp, 3, 0, 0}));

  // Saving under an identifier that has a live entry reuses it and frees its old pages.
  ASSERT_TRUE(Save(kApp, 1)) << error_;
  EXPECT_EQ(FileInfo(0), (Info{-1, kApp, 1, 0x4800, 1024}));
  // The deleted entry is taken by the next new identifier.
  flash_.AddFileItem(10, 5, BinaryData(4));
  ASSERT_TRUE(Save(kApp, 4)) << error_;
  EXPECT_EQ(FileInfo(2), (Info{-1, kApp, 4, 76 * 256, 20}));  // 1024 bytes take 4 pages
}

TEST_F(FlashOnUnit, ImageAcrossABlockEndIsWrittenBlockByBlock) {
  // Pages 72-126 are taken, so the 0x3F00-byte image starts at 0x7F00, 256 bytes before block 2.
  Plug(FlashWithDirectory({{0x30000, 0x4800, (127 - 72) * 256}}));
  ReadDirectory();
  flash_.AddFileItem(10, 5, BinaryData(0x3F00 - 16, "C3"));
  Progress progress;
  flash_.LinkStatusUpdate(&progress, "x_callback_FlashSaveStatus");
  Heard();
  ASSERT_TRUE(Save(kApp, 7, true)) << error_;
  EXPECT_EQ(FileInfo(1), (Info{-1, kApp, 7, 0x7F00, 0x3F00}));

  // Each block is loaded, changed in the buffer, erased and saved. Loading comes first because the
  // erase takes the whole block, and block 1 also holds the directory. Offsets count from the
  // block's start: 0x7F00 - 0x4000 = 16128, and two chunks of 128 reach its end at 16384.
  std::vector<std::string> expected{"FL1", "FW16128|128", "FW16256|128", "FERASE1", "FS1", "FL2"};
  for (int32_t offset = 0; offset < 0x3E00; offset += 128) {
    expected.push_back("FW" + std::to_string(offset) + "|128");
  }
  expected.insert(expected.end(), {"FERASE2", "FS2"});
  EXPECT_EQ(HeardBriefly(), expected);

  // 0 first, after every chunk that ends neither its block nor the image, and at each block.
  const double size = 0x3F00;
  // Block 2 takes 0x3E00 / 128 = 124 chunks. The last one ends the image and reports nothing,
  // which leaves 123, so the highest value is 100 * 16000 / 16128, about 99.2.
  ASSERT_EQ(progress.percents.size(), 1u + 1u + 1u + (0x3E00 / 128 - 1));
  EXPECT_EQ(progress.percents[0], 0.0);
  EXPECT_DOUBLE_EQ(progress.percents[1], 100 * 128 / size);
  EXPECT_DOUBLE_EQ(progress.percents[2], 100 * 256 / size);
  EXPECT_DOUBLE_EQ(progress.percents.back(), 100 * (size - 128) / size);

  // Blocks saved hold the image; the old directory in block 1 survived the patching.
  int32_t items = 0;
  ASSERT_TRUE(flash_.ReadFileFromFlash(kApp, 7, items, error_, 0)) << error_;
  EXPECT_EQ(items, 1);
  // The entry of file 7 was in memory only, so reading the unit's directory gives the one old
  // file. File 7 had to be read back before this.
  EXPECT_EQ(ReadDirectory(), 1);

  // Without a status request, or once the target is dropped, nothing is reported.
  progress.percents.clear();
  ASSERT_TRUE(Save(kApp, 7, false));
  flash_.LinkStatusUpdate(nullptr, "");
  ASSERT_TRUE(Save(kApp, 7, true));
  EXPECT_TRUE(progress.percents.empty());
}

TEST_F(FlashOnUnit, ItemsOfEveryTypeReadBackAsTheUnitStoresThem) {
  Plug(FlashWithDirectory({}));
  flash_.AddFileItem(0, 3, "0123456789");
  // Type 2 is filled up with a space, 63 characters to 64; the 80 characters of type 3 below are
  // cut to 64.
  flash_.AddFileItem(1, 2, std::string(63, 'x'));
  flash_.AddFileItem(2, 3, std::string(80, 'y'));
  flash_.AddFileItem(3, 4, "terminated");
  flash_.AddFileItem(4, 1, "-70000");
  flash_.AddFileItem(5, 5, "00FFA5");
  flash_.AddFileItem(6, 3, "deleted");
  flash_.DeleteFileItem(6);
  ASSERT_TRUE(Save(0x20000, 0)) << error_;
  // Both readers below find the file through the unit's directory, so the in-memory one has to be
  // written first.
  ASSERT_TRUE(flash_.SaveDirectory(error_)) << error_;

  // The unit's own decoding of what it stored.
  ASSERT_EQ(UnitFiles().size(), 1u);
  const sim::FlashFile stored = UnitFiles()[0];
  EXPECT_EQ(stored.fileId, 0x20000u);
  EXPECT_EQ(stored.items, (std::vector<sim::FlashItem>{{0, 3, "0123456789"},
                                                       {1, 2, std::string(63, 'x') + " "},
                                                       {2, 3, std::string(64, 'y')},
                                                       {3, 4, "terminated"},
                                                       {4, 1, "-70000"},
                                                       {5, 5, "00FFA5"}}));

  cls_QVxxxxFlash2 reader;
  std::string error;
  ASSERT_TRUE(reader.LinkToDevice(*com_, error));
  int32_t n = 0;
  ASSERT_TRUE(reader.ReadDirectory(n, error)) << error;
  ASSERT_TRUE(reader.ReadFileFromFlash(0x20000, 0, n, error, 0)) << error;
  ASSERT_EQ(n, 6);
  // length is the stored size in bytes: text of types 3 and 4 counts one more than its characters
  // (10 give 11), except where it was cut to 64; the type 1 number takes 4 and the six hex digits
  // of type 5 take 3.
  struct Expected {
    int32_t id, length, type;
    std::string data;
  } expected[] = {{0, 11, 3, "0123456789"},
                  {1, 64, 2, std::string(63, 'x') + " "},
                  {2, 64, 3, std::string(64, 'y')},
                  {3, 11, 4, "terminated"},
                  {4, 4, 1, "-70000"},
                  {5, 3, 5, "00FFA5"}};
  for (int32_t i = 0; i < n; ++i) {
    int32_t id = 0, length = 0, type = 0, status = 0;
    std::string data;
    ASSERT_TRUE(reader.GetFileItem(i, id, length, type, data, status, error));
    const Expected& e = expected[i];
    EXPECT_EQ(id, e.id);
    EXPECT_EQ(length, e.length) << id;
    EXPECT_EQ(type, e.type) << id;
    EXPECT_EQ(data, e.data) << id;
    EXPECT_EQ(status, -1);
  }
}

TEST_F(FlashOnUnit, LimitedReadReturnsOnlyTheLeadingItems) {
  Plug(FlashWithDirectory({}));
  flash_.AddFileItem(0, 3, "Title");                  // 4 + 18 = 22
  flash_.AddFileItem(1, 3, "Name");                   // 22 + 17 = 39
  flash_.AddFileItem(10, 5, BinaryData(20000 - 55));  // ends the 20000-byte image
  flash_.AddFileItem(11, 1, "1");                     // past byte 1000 anyway
  ASSERT_TRUE(Save(kApp, 9)) << error_;
  Heard();

  int32_t n = 0;
  // The first 1000 bytes hold items 0 and 1, which end at byte 39, and only the start of item 10,
  // so that one is dropped without an error.
  ASSERT_TRUE(flash_.ReadFileFromFlash(kApp, 9, n, error_, 1000)) << error_;
  EXPECT_EQ(n, 2);
  int32_t bytesRead = 0;
  for (const auto& c : Heard()) {
    if (c.rfind("FR", 0) == 0) bytesRead += std::stoi(c.substr(c.find('|') + 1));
  }
  EXPECT_EQ(bytesRead, 1000);

  ASSERT_TRUE(flash_.ReadFileFromFlash(kApp, 9, n, error_, 0)) << error_;
  EXPECT_EQ(n, 4);
  ASSERT_TRUE(flash_.ReadFileFromFlash(kApp, 9, n, error_, 30000)) << error_;
  EXPECT_EQ(n, 4);
}

TEST_F(FlashOnUnit, FileReadFaults) {
  std::string flash = FlashWithDirectory({{kApp | 1, 0x4800, 40},
                                          {kApp | 2, 0x4900, 1000001},
                                          {kApp | 3, 0x4A00, 8},
                                          {kApp | 4, 0x4B00, 2}});
  // File 1 announces 3 items but holds 2; file 3 announces 257.
  PutWord(flash, 0x4800, 3);
  // Each item is 16 bytes: id, type 1, length 4 and the number 7. Two of them end at 4 + 2 * 16 =
  // 36.
  for (uint32_t i = 0; i < 2; ++i) {
    PutWord(flash, 0x4804 + 16 * i, i);
    PutWord(flash, 0x4808 + 16 * i, 1);
    PutWord(flash, 0x480C + 16 * i, 4);
    PutWord(flash, 0x4810 + 16 * i, 7);
  }
  PutWord(flash, 0x4A00, 257);
  Plug(flash);
  ReadDirectory();
  // File 1 has 40 bytes by its entry, so a full read finds no room for the third item and fails,
  // yet still hands back the two it has. With the limit at 36 the same two are no error, since a
  // limited read may stop before the announced count. File 3 announces one item more than the 256
  // allowed, and file 4 is shorter than the count word.
  struct Case {
    int32_t number, limit, items;
    const char* message;
  } cases[] = {
      {1, 0, 2, "Invalid number of file items[File Read]"},
      {1, 36, 2, ""},
      {2, 0, 0, "Corrupted file directory.  Invalid file length."},
      {3, 0, 0, "Invalid number of file items[File Read]"},
      {4, 0, 0, "Invalid number of file items[File Read]"},
      {5, 0, 0, "The specified file ID to read does not exist"},
  };
  for (const auto& c : cases) {
    int32_t n = -1;
    EXPECT_EQ(flash_.ReadFileFromFlash(kApp, c.number, n, error_, c.limit), *c.message == 0);
    EXPECT_EQ(error_, c.message) << c.number;
    EXPECT_EQ(n, c.items) << c.number;
  }
}

TEST_F(FlashOnUnit, CommandFailuresGiveTheirStepsMessage) {
  const std::string dir = FlashWithDirectory({{kApp | 1, 0x4800, 20}});
  // With no transfer size set the read goes in chunks of 128 bytes, so the last two cases fail in
  // the first and the second chunk of the 256-byte read. The answer "00" is one byte where 128
  // were asked for.
  struct Case {
    const char* command;
    const char* answer;  // "" = no answer at all
    const char* message;
  } cases[] = {
      {"FL1", "ERR", "Unable to load flash memory block ( Resp=ERR)[Directory Read]"},
      {"FL1", "",
       "Unable to load flash memory block (Timeout waiting for response from FL1)[Directory "
       "Read]"},
      {"FR0|128", "\"00\"",
       "Invalid response from device during buffer read (incorrect length)[Directory Read]"},
      {"FR128|128", "",
       "Invalid response from device during buffer read - Timeout waiting for response from "
       "FR128|128[Directory Read]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    sim::Faults faults;
    faults.answerOverrides[c.command] = c.answer;
    Plug(dir, faults);
    int32_t n = -1;
    EXPECT_FALSE(flash_.ReadDirectory(n, error_));
    EXPECT_EQ(error_, c.message);
    EXPECT_EQ(n, 0);
    Info info;
    EXPECT_FALSE(
        flash_.GetFileInfo(0, info.status, info.type, info.number, info.offset, info.length));
  }
}

TEST_F(FlashOnUnit, FailedSavesKeepTheInMemoryDirectoryAndLeaveTheUnitsDirectory) {
  struct Case {
    const char* step;              // the command, without its block number
    const char* answer;            // "" = no answer at all
    const char* fileMessage;       // failing in block 2 while saving a file that crosses into it
    const char* directoryMessage;  // failing in block 1 while saving the directory
    const char* unitDirectory;     // how the unit's directory reads afterwards
  } cases[] = {
      // Erased, then not saved: nothing is rolled back.
      {"FS", "ERR", "Invalid response from device during flash save",
       "Invalid response from device during flash save[Directory Save])",
       "Invalid or corrupted directory structure"},
      {"FERASE", "", "Error during flash erase - Timeout waiting for response from FERASE2",
       "Error during flash erase - Timeout waiting for response from FERASE1[Directory Save]", ""},
      {"FL", "BUSY", "Unable to load flash memory block ( Resp=BUSY)",
       "Unable to load flash memory block ( Resp=BUSY)[Directory Save]", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    sim::Faults faults;
    faults.answerOverrides[std::string(c.step) + "2"] = c.answer;
    // Pages 72-126 taken: the new image starts in block 1 and ends in block 2.
    Plug(FlashWithDirectory({{0x30000, 0x4800, (127 - 72) * 256}}), faults);
    ReadDirectory();
    flash_.NewFile();
    flash_.AddFileItem(10, 5, BinaryData(1000));
    EXPECT_FALSE(Save(kApp, 2));
    EXPECT_EQ(error_, c.fileMessage);
    EXPECT_EQ(FileInfo(1), (Info{-1, kApp, 2, 0x7F00, 1016}));

    unit_->config().faults.answerOverrides = {{std::string(c.step) + "1", c.answer}};
    EXPECT_FALSE(flash_.SaveDirectory(error_));
    EXPECT_EQ(error_, c.directoryMessage);
    int32_t total = 0, free = 0;
    flash_.GetSpaceLeft(total, free);
    EXPECT_EQ(free, 112640 - 55 * 256 - 256 - 4 * 256);

    // With the faults gone, the directory is read as the unit now holds it: 1 entry if block 1 was
    // not erased, for the new file's entry was never written there.
    unit_->config().faults.answerOverrides.clear();
    int32_t n = 0;
    flash_.ReadDirectory(n, error_);
    EXPECT_EQ(error_, c.unitDirectory);
    EXPECT_EQ(n, *c.unitDirectory ? 0 : 1);
  }
}

TEST_F(FlashOnUnit, DirectorySaveWritesTheLiveEntriesOnly) {
  Plug(FlashWithDirectory({{kApp | 1, 0x4800, 300}, {kApp | 2, 0x4B00, 20}, {0x20000, 0x4C00, 8}}));
  ReadDirectory();
  ASSERT_TRUE(flash_.DeleteFile(kApp, 2, error_));
  EXPECT_FALSE(flash_.DeleteFile(kApp, 2, error_));
  EXPECT_EQ(error_, "Unable to located specified file to delete");
  int32_t total = 0, free = 0;
  flash_.GetSpaceLeft(total, free);
  EXPECT_EQ(total, 112640);
  EXPECT_EQ(free, 112640 - 512 - 256 - 256);  // the deleted entry still counts
  Heard();
  ASSERT_TRUE(flash_.SaveDirectory(error_)) << error_;
  // Two live entries make 4 + 2 * 16 = 36 bytes. Loading block 1 first keeps the files that share
  // it with the directory.
  EXPECT_EQ(HeardBriefly(), (std::vector<std::string>{"FL1", "FW0|36", "FERASE1", "FS1"}));
  EXPECT_EQ(ReadDirectory(), 2);
  // The entry after the deleted one has moved up from index 2 to 1.
  EXPECT_EQ(FileInfo(1), (Info{-1, 0x20000, 0, 0x4C00, 8}));

  ASSERT_TRUE(flash_.InitDirectory(error_)) << error_;
  EXPECT_EQ(ReadDirectory(), 0);
}

TEST_F(FlashOnUnit, FullDirectoryRefusesANewFileAndChangesNothing) {
  std::vector<RawEntry> entries;
  // All 128 are live with length 0, so the directory is full while page 72, the first for files,
  // is still free.
  for (uint32_t i = 0; i < 128; ++i) entries.push_back({kApp | i, 0, 0});
  Plug(FlashWithDirectory(entries));
  ReadDirectory();
  flash_.AddFileItem(1, 1, "1");
  Heard();
  EXPECT_FALSE(Save(kApp, 200));
  EXPECT_EQ(error_, "Maximum number of files reached.  Can't save any more.");
  EXPECT_TRUE(Heard().empty());
  Info info;
  EXPECT_FALSE(
      flash_.GetFileInfo(128, info.status, info.type, info.number, info.offset, info.length));
  // An existing identifier is still saved in its own entry.
  ASSERT_TRUE(Save(kApp, 5)) << error_;
  EXPECT_EQ(FileInfo(5), (Info{-1, kApp, 5, 72 * 256, 20}));
}

TEST_F(FlashOnUnit, FileOfMoreItemsThanReadingTakesIsRefusedBeforeTheDirectoryChanges) {
  // Only live items count towards the 256: the second case adds 257, deletes one and is saved.
  struct Case {
    int32_t live, deleted;
    std::string error;
  } cases[] = {
      {256, 0, ""},
      {256, 1, ""},
      {257, 0, "File not saved: it holds 257 items, more than the 256 a flash file can hold"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.live);
    Plug(FlashWithDirectory({}));
    ReadDirectory();
    flash_.NewFile();
    for (int32_t i = 0; i < c.live + c.deleted; ++i) flash_.AddFileItem(i, 1, "7");
    for (int32_t i = 0; i < c.deleted; ++i) flash_.DeleteFileItem(i);
    Heard();
    EXPECT_EQ(Save(kApp, 1), c.error.empty());
    EXPECT_EQ(error_, c.error);
    Info info;
    EXPECT_EQ(flash_.GetFileInfo(0, info.status, info.type, info.number, info.offset, info.length),
              c.error.empty());
    if (!c.error.empty()) {
      EXPECT_TRUE(Heard().empty());
    }
  }
}

TEST_F(FlashOnUnit, SaveUsesTheCurrentIdentifierWhenAskedAndSkipsEmptyFiles) {
  Plug(FlashWithDirectory({}));
  // A number of -1 asks for the current identifier; the call writes it back once there is
  // something to save.
  int32_t type = 0, number = -1;
  ASSERT_TRUE(flash_.SaveFileToFlash(type, number, error_, false));
  EXPECT_TRUE(Heard().empty());  // no items: nothing to do
  EXPECT_EQ(number, -1);

  flash_.AddFileItem(0, 3, "x");
  ASSERT_TRUE(flash_.SaveFileToFlash(type, number, error_, false)) << error_;
  EXPECT_EQ(type, 0);  // the current identifier is 1 until a file is loaded or read
  EXPECT_EQ(number, 1);
  EXPECT_EQ(FileInfo(0), (Info{-1, 0, 1, 72 * 256, 18}));
}

TEST_F(FlashOnUnit, ChannelMissingOrClosed) {
  Plug(FlashWithDirectory({}));
  cls_QVxxxxFlash2 unlinked;
  int32_t n = 0, type = kApp, number = 1;
  std::string error;
  EXPECT_FALSE(unlinked.ReadDirectory(n, error));
  EXPECT_EQ(error, "Flash COM object not initialized");
  EXPECT_FALSE(unlinked.SaveDirectory(error));
  EXPECT_EQ(error, "Flash COM object not initialized");

  com_->A_ComClose();
  EXPECT_FALSE(flash_.ReadDirectory(n, error));
  EXPECT_EQ(error,
            "Unable to load flash memory block (Cannot send data when channel is closed)"
            "[Directory Read]");
  // The unary + turns each captureless lambda into a function pointer; without it the three have
  // different types and the braced list has no common one to deduce.
  for (auto op : {+[](cls_QVxxxxFlash&f, std::string&e) { return f.SaveDirectory(e); },
                  +[](cls_QVxxxxFlash&f, std::string&e) { return f.InitDirectory(e); },
                  +[](cls_QVxxxxFlash&f, std::string&e) {
                    int32_t items = 0;
                    return f.ReadFileFromFlash(kApp, 1, items, e, 0);
                  }}) {
    EXPECT_FALSE(op(flash_, error));
    EXPECT_EQ(error, "Flash COM channel is closed");
  }
  // A file without items is saved with success and no command, so one is added to make the save
  // need the channel.
  flash_.AddFileItem(0, 3, "x");
  EXPECT_FALSE(flash_.SaveFileToFlash(type, number, error, false));
  EXPECT_EQ(error, "Flash COM channel is closed");

  flash_.Unlink();
  EXPECT_FALSE(flash_.SaveDirectory(error));
  EXPECT_EQ(error, "Flash COM object not initialized");
}

}  // namespace
}  // namespace qv
