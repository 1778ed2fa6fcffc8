/*
 * Runs the flash object against real files in a temporary folder: text-form files are loaded and
 * saved, object files are turned into items, and both kinds are compared with the items in memory.
 * A typical case writes a small fixture, calls an operation and reads the items back by index to
 * see what was kept, including after a failure. The error text and the two identifier halves are
 * shared by successive calls, so an expected value can depend on the call before it. The last test
 * uses DSP libraries that do not load completely.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>

#include "dsp_routines.h"
#include "qvxxxx_flash2.h"
#include "tek_record.h"
#include "temp_dir.h"

namespace qv {
namespace {

struct Item {
  int32_t id, length, type;
  std::string data;
  int32_t status;
  bool operator==(const Item&) const = default;
  friend void PrintTo(const Item& i, std::ostream* os) {
    *os << "{" << i.id << ", L=" << i.length << ", type " << i.type << ", \"" << i.data << "\", "
        << i.status << "}";
  }
};

// Asks for index 0, 1, 2 and so on until GetFileItem returns false. The closing check on the error
// text makes sure the walk stopped because the index ran past the last item and not for another
// reason.
std::vector<Item> ItemsOf(cls_QVxxxxFlash& flash) {
  std::vector<Item> items;
  Item item;
  std::string error;
  for (int32_t i = 0;
       flash.GetFileItem(i, item.id, item.length, item.type, item.data, item.status, error); ++i) {
    items.push_back(item);
  }
  EXPECT_EQ(error, "Invalid item entry number specified");
  return items;
}

class FlashDisk : public ::testing::Test {
 protected:
  test::TempDir dir_;
  cls_QVxxxxFlash2 flash_;
  std::string error_;
  int32_t type_ = -5, number_ = -5;
};

TEST_F(FlashDisk, TextFormRoundTripKeepsIdentifierItemsTypesDataAndLengths) {
  ASSERT_TRUE(
      flash_.LoadFileFromDisk(dir_.write("empty.apf", "131072\r\n0\r\n"), error_, type_, number_));
  flash_.AddFileItem(0, 3, "Unit parameter data, 62 characters at most, stored with a zero");
  flash_.AddFileItem(1, 1, "-123456");
  flash_.AddFileItem(2, 4, "text\r\nwith a line end");
  flash_.AddFileItem(3, 5, "DEADBEEF");
  flash_.AddFileItem(4, 2, "");
  const std::vector<Item> before = ItemsOf(flash_);
  const std::string path = dir_.str() + "/cal.apf";
  ASSERT_TRUE(flash_.CopyFileToDisk(path, error_)) << error_;
  EXPECT_EQ(error_, "");

  cls_QVxxxxFlash2 other;
  ASSERT_TRUE(other.LoadFileFromDisk(path, error_, type_, number_)) << error_;
  EXPECT_EQ(type_, 0x20000);
  EXPECT_EQ(number_, 0);
  // The comparison includes the byte lengths, which have to be worked out again on loading: the
  // text form stores the number of characters in the data, for example 8 for DEADBEEF, which takes
  // 4 bytes.
  EXPECT_EQ(ItemsOf(other), before);
}

// 196613 is 0x30005, which splits into type 0x30000 and number 5. The entry with status 0 is
// dropped, and the second entry for identifier 1 takes the place of the first, so identifier 1
// still comes before 3. Its length becomes 6, five characters and a closing zero, although the
// file says 5.
TEST_F(FlashDisk, DeletedItemsAreSkippedAndRepeatedIdentifiersReplaced) {
  const std::string path = dir_.write("script.apf",
                                      "196613\r\n4\r\n"
                                      "1,-1,3,3\r\nabc\r\n"
                                      "2,0,3,7\r\ndeleted\r\n"
                                      "3,-1,1,2\r\n42\r\n"
                                      "1,-1,4,5\r\nfinal\r\n");
  ASSERT_TRUE(flash_.LoadFileFromDisk(path, error_, type_, number_)) << error_;
  EXPECT_EQ(type_, 0x30000);
  EXPECT_EQ(number_, 5);
  EXPECT_EQ(ItemsOf(flash_), (std::vector<Item>{{1, 6, 4, "final", -1}, {3, 4, 1, "42", -1}}));
}

TEST_F(FlashDisk, ReadFaultsKeepTheItemsReadSoFar) {
  // The second item announces 10 characters but two follow, so reading fails with item 1 complete
  // and the identifier, 65538 or 0x10002, already known.
  const std::string path = dir_.write("cut.apf", "65538\r\n3\r\n1,-1,3,2\r\nab\r\n2,-1,3,10\r\nab");
  EXPECT_FALSE(flash_.LoadFileFromDisk(path, error_, type_, number_));
  EXPECT_EQ(error_, "Error in reading file info:  Input past end of file");
  EXPECT_EQ(type_, 0x10000);
  EXPECT_EQ(number_, 2);
  EXPECT_EQ(ItemsOf(flash_), (std::vector<Item>{{1, 3, 3, "ab", -1}}));

  // A file that cannot be opened still empties the item list, while one that breaks off midway
  // leaves the items before the break.
  EXPECT_FALSE(flash_.LoadFileFromDisk(dir_.str() + "/missing.apf", error_, type_, number_));
  EXPECT_EQ(error_, "Error in reading file info:  No such file or directory");
  EXPECT_TRUE(ItemsOf(flash_).empty());
  EXPECT_EQ(type_, 0x10000);  // the identifier of the last file read stays
}

TEST_F(FlashDisk, CopyToAFolderThatDoesNotExistFails) {
  flash_.AddFileItem(1, 3, "x");
  EXPECT_FALSE(flash_.CopyFileToDisk(dir_.str() + "/no/such/folder.apf", error_));
  EXPECT_EQ(error_, "Error in saving file to disk:  No such file or directory");
}

// The data records of 8 and 4 digits are joined into the 12 digits of item 10, which take 6 bytes;
// the type 8 record adds nothing. The caller's two texts become items 0 and 1, and item 2 holds
// the file's modification time. Item 99 disappears because the load replaces the current items.
TEST_F(FlashDisk, ApplicationFileBecomesFourItemsWithTheFileDate) {
  const std::string path =
      dir_.write("app.x", test::TekRecord('6', "00004800", "A1B2C3D4") + "\r\n" +
                              test::TekRecord('6', "00010020", "1122") + "\r\n" +
                              test::TekRecord('8', "00004800", "") + "\r\n");
  std::tm when{};
  when.tm_year = 125;
  when.tm_mon = 6;
  when.tm_mday = 4;
  when.tm_hour = 15;
  when.tm_min = 2;
  when.tm_sec = 9;
  // -1 lets mktime decide whether daylight saving applies, so the expected local hour does not
  // depend on the time zone.
  when.tm_isdst = -1;
  const auto stamp =
      std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(std::mktime(&when)));
  std::filesystem::last_write_time(path, stamp);

  flash_.AddFileItem(99, 3, "old");
  ASSERT_TRUE(flash_.LoadAppFileFromDisk(3, "Main Application", "MAIN", path, error_)) << error_;
  EXPECT_EQ(ItemsOf(flash_), (std::vector<Item>{{0, 17, 3, "Main Application", -1},
                                                {1, 5, 3, "MAIN", -1},
                                                {2, 21, 3, "4 Jul 2025, 15:02:09", -1},
                                                {10, 6, 5, "A1B2C3D41122", -1}}));
  const std::string copy = dir_.str() + "/app.apf";
  ASSERT_TRUE(flash_.CopyFileToDisk(copy, error_));
  EXPECT_TRUE(flash_.LoadFileFromDisk(copy, error_, type_, number_));
  EXPECT_EQ(type_, 0x10000);
  EXPECT_EQ(number_, 3);

  // Unlike a text-form load of a missing file, a failed object file load leaves the current items
  // in place.
  EXPECT_FALSE(flash_.LoadAppFileFromDisk(4, "T", "F", dir_.str() + "/none.x", error_));
  EXPECT_EQ(error_, "Error in reading file info:  No such file or directory");
  EXPECT_EQ(ItemsOf(flash_).size(), 4u);  // unchanged
}

TEST_F(FlashDisk, CompareWithTextFormAndObjectFiles) {
  const std::string object = dir_.write("prog.X", test::TekRecord('6', "0000", "AABBCC"));
  ASSERT_TRUE(flash_.LoadAppFileFromDisk(1, "T", "F", object, error_));
  const std::string text = dir_.str() + "/prog.apf";
  ASSERT_TRUE(flash_.CopyFileToDisk(text, error_));

  std::string difference = "stale";
  EXPECT_TRUE(flash_.CompareFile(text, difference));
  EXPECT_EQ(difference, "");
  EXPECT_TRUE(flash_.CompareFile(object, difference));
  EXPECT_EQ(difference, "");

  flash_.AddFileItem(1, 3, "G");
  flash_.AddFileItem(10, 5, "AABBCD");
  EXPECT_FALSE(flash_.CompareFile(text, difference));
  EXPECT_EQ(difference,
            "Item #1: DATA mismatch, CompareFile=F, TargetFile=G\r\n"
            "Item #10: DATA mismatch, CompareFile=AABBCC, TargetFile=AABBCD\r\n");
  // On POSIX systems a backslash is an ordinary character in a file name, so this path leads to a
  // folder that does not exist. The message must quote it as given.
  EXPECT_FALSE(flash_.CompareFile(dir_.str() + "\\weird/dir\\prog.X", difference));
  EXPECT_EQ(difference, "Unable to open " + dir_.str() + "\\weird/dir\\prog.X" +
                            " - No such file or directory");
  EXPECT_FALSE(flash_.CompareFile(object, difference));
  // AABBCC and AABBCD differ in the last of their six digits, and the index counts from 1.
  EXPECT_EQ(difference, "Binary data mismatch in 1 places starting at index 6! ");
  EXPECT_FALSE(flash_.CompareFile(dir_.str() + "/missing.apf", difference));
  EXPECT_EQ(difference, "Error in reading file info:  No such file or directory");
}

// Opening a pipe that has no writer can block, and reading /dev/zero never reaches an end, so both
// must be refused by file type before their content is read. The caps are tried at one byte over:
// 450,561 bytes for the text form and 16,777,217 for an object file.
TEST_F(FlashDisk, OnlyRegularFilesOfTheSizeAFlashCanTakeAreRead) {
  namespace fs = std::filesystem;
  const std::string dir = dir_.str() + "/folder.x";
  fs::create_directory(dir);
  const std::string fifo = dir_.str() + "/fifo.x";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string zero = dir_.str() + "/zero.x";
  fs::create_symlink("/dev/zero", zero);
  // Sparse files, one byte over each cap.
  const std::string bigText = dir_.write("big-text.apf", "");
  fs::resize_file(bigText, 4 * 112640 + 1);
  const std::string bigObject = dir_.write("big-object.x", "");
  fs::resize_file(bigObject, (16u << 20) + 1);
  std::string overlapping;  // each "%" takes in the 249 characters after it
  while (overlapping.size() < 10000) overlapping += "%FF0000";
  // The 10,003 characters hold 1,393 starts with a full record after them. At 249 characters each
  // that makes 346,857 digits, more than the 225,280 that fill 112,640 bytes, although the file
  // itself is small.
  const std::string hugeProgram = dir_.write("overlapping.x", overlapping);

  const std::string tooLarge = "The program is larger than a flash can hold (112640 bytes)";
  struct Case {
    std::string path;
    std::string description;        // of a text-form read; none: not tried
    std::string objectDescription;  // of an object file read; none: not tried
  } cases[] = {
      {dir, "Is a directory", "Is a directory"},
      {fifo, "Not a regular file", "Not a regular file"},
      {zero, "Not a regular file", "Not a regular file"},
      {bigText, "File too large", ""},
      {bigObject, "File too large", "File too large"},
      {hugeProgram, "", tooLarge},
  };
  flash_.AddFileItem(7, 3, "kept");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    if (!c.description.empty()) {
      // A fresh object is used because a failed text-form load can empty the items, and flash_
      // must still hold item 7 for the checks below.
      cls_QVxxxxFlash2 flash;
      EXPECT_FALSE(flash.LoadFileFromDisk(c.path, error_, type_, number_));
      EXPECT_EQ(error_, "Error in reading file info:  " + c.description);
    }
    if (c.objectDescription.empty()) continue;
    EXPECT_FALSE(flash_.LoadAppFileFromDisk(1, "T", "F", c.path, error_));
    EXPECT_EQ(error_, "Error in reading file info:  " + c.objectDescription);
    EXPECT_EQ(ItemsOf(flash_).size(), 1u);  // the current file is kept
    EXPECT_EQ(flash_.CompareWithDiskFile(c.path, error_),
              cls_QVxxxxFlash2::CompareOutcome::Unreadable);
    EXPECT_EQ(error_, "Unable to read " + c.path + " - " + c.objectDescription);
  }
}

TEST_F(FlashDisk, CompareTellsUnreadableFilesFromDifferentOnes) {
  const std::string text = dir_.write("one.apf", "65537\r\n1\r\n1,-1,3,1\r\nA\r\n");
  ASSERT_TRUE(flash_.LoadFileFromDisk(text, error_, type_, number_));
  struct Case {
    std::string path;
    cls_QVxxxxFlash2::CompareOutcome outcome;
  } cases[] = {
      {text, cls_QVxxxxFlash2::CompareOutcome::Same},
      {dir_.write("other.apf", "65537\r\n1\r\n1,-1,3,1\r\nB\r\n"),
       cls_QVxxxxFlash2::CompareOutcome::Different},
      {dir_.write("cut.apf", "65537\r\n1\r\n1,-1,3"), cls_QVxxxxFlash2::CompareOutcome::Unreadable},
      {dir_.str() + "/missing.x", cls_QVxxxxFlash2::CompareOutcome::Unreadable},
  };
  for (const auto& c : cases) {
    std::string message;
    EXPECT_EQ(flash_.CompareWithDiskFile(c.path, message), c.outcome) << c.path << ": " << message;
  }
}

TEST(FlashLibrary, OperationsFailClearlyWithoutTheFourRoutines) {
  struct Case {
    const char* library;
    std::string message;
  } cases[] = {
      {"libqvdsp1-absent.so", "Unable to load the QvDsp1 library libqvdsp1-absent.so - "},
      {"libqvdsp1partial.so", "The QvDsp1 library libqvdsp1partial.so lacks the routine bOR32"},
  };
  test::TempDir dir;
  const std::string object = dir.write("app.x", test::TekRecord('6', "00", "00"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.library);
    QvDsp1Binding binding(c.library);
    cls_QVxxxxFlash2 flash(binding);
    std::string error;
    EXPECT_FALSE(flash.DeleteFile(0x10000, 1, error));
    // Just the start is compared, because the first message goes on with a reason that depends on
    // the system.
    EXPECT_EQ(error.substr(0, c.message.size()), c.message);
    EXPECT_FALSE(flash.LoadAppFileFromDisk(1, "T", "F", object, error));
    EXPECT_EQ(error.substr(0, c.message.size()), c.message);
    // Operations that need none of the routines still work.
    flash.AddFileItem(1, 3, "x");
    int32_t total = 0, free = 0;
    flash.GetSpaceLeft(total, free);
    // The item just added does not count: free space follows the directory, which has no entries
    // here, so all 440 pages of 256 bytes are left.
    EXPECT_EQ(free, 112640);
  }
}

}  // namespace
}  // namespace qv
