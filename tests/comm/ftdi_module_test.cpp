// The D2XX wrappers: listing, and the text every library failure turns into.
#include <gtest/gtest.h>

#include "fake_ftdi.h"
#include "mod_ftdi.h"

namespace qv {
namespace {

using test::FakeFtdi;

// Drives the A_FTDI_ wrapper functions against a scripted FakeFtdi and checks their results
// together with the exact error texts. A test fills ftdi_.devices before it opens, because opening
// looks for a serial number among them. It then steers later calls through input, writeLimit or an
// entry in faults, which is keyed by the library function's name. A fault either makes that
// function return a status or makes the call itself fail, and the wrappers word the two
// differently.
class FtdiModuleTest : public ::testing::Test {
 protected:
  FtdiModuleTest() : ftdi_(clock_) {}
  // Needs SN123456 in ftdi_.devices. It uses EXPECT because ASSERT cannot leave a function that
  // returns a value, so after a failed open the test goes on with whatever h holds.
  FT_HANDLE open() {
    FT_HANDLE h = 0;
    std::string err;
    EXPECT_TRUE(A_FTDI_Open(&ftdi_, "SN123456", h, err)) << err;
    return h;
  }
  // Declared before ftdi_, which is constructed from it; members are built in declaration order.
  VirtualClock clock_;
  FakeFtdi ftdi_;
};

TEST_F(FtdiModuleTest, ListIsOneBasedWithCleanedTextsAndIncompleteEntriesLeftOut) {
  // The explicit length 16 keeps the NUL and the four characters after it in the string; a plain
  // literal would end at the NUL and test nothing. "\x1A" and "2" are separate literals because a
  // hex escape would take the 2 as a further digit.
  ftdi_.devices = {
      {"  SN123456 ", std::string("QV-3310 USB\0junk", 16)},
      {"FT000001", ""},  // no description: left out
      {"", "Nameless"},  // no serial number: left out
      {"FT00000\x1A"
       "2",
       "Cut\x05here"},  // codes up to 26 end the text
  };
  // Starts non-empty to show that a successful listing clears the text.
  std::string err = "stale";
  const auto list = A_FTDI_ListDevices(&ftdi_, err);
  EXPECT_EQ(err, "");
  // An empty entry at position 0 plus the two complete devices. Each index is still the library's
  // own position, so the last device has index 3 although two before it were dropped.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].serialNumber, "");
  EXPECT_EQ(list[1].serialNumber, "SN123456");
  EXPECT_EQ(list[1].description, "QV-3310 USB");
  EXPECT_EQ(list[1].index, 0);
  EXPECT_EQ(list[2].serialNumber, "FT00000");
  EXPECT_EQ(list[2].description, "Cut");
  EXPECT_EQ(list[2].index, 3);
}

TEST_F(FtdiModuleTest, ListFailures) {
  ftdi_.devices = {{"SN123456", "QV"}};
  std::string err;
  // Both kinds of failure leave just the empty first entry, but only a returned status produces a
  // message.
  ftdi_.faults["FT_ListDevices"].status = FT_IO_ERROR;
  EXPECT_EQ(A_FTDI_ListDevices(&ftdi_, err).size(), 1u);
  EXPECT_EQ(err, "Unable to scan for USB devices.  [FT4]");
  // Assigns a whole new fault, so the status set above no longer applies.
  ftdi_.faults["FT_ListDevices"] = {std::nullopt, true};
  EXPECT_EQ(A_FTDI_ListDevices(&ftdi_, err).size(), 1u);
  EXPECT_EQ(err, "");
  EXPECT_EQ(A_FTDI_ListDevices(nullptr, err).size(), 1u);  // no layer at all
  EXPECT_EQ(err, "");
}

TEST_F(FtdiModuleTest, OpenFailures) {
  ftdi_.devices = {{"SN123456", "QV"}};
  FT_HANDLE h = 0;
  std::string err;
  EXPECT_FALSE(A_FTDI_Open(&ftdi_, "SN999999", h, err));
  EXPECT_EQ(err, "Error opening usb device FTDI-2");
  ftdi_.faults["FT_OpenEx"].callFails = true;
  EXPECT_FALSE(A_FTDI_Open(&ftdi_, "SN123456", h, err));
  EXPECT_EQ(err, "Error opening USB Device - 48-Error in loading DLL");
  EXPECT_FALSE(A_FTDI_Open(nullptr, "SN123456", h, err));
  EXPECT_EQ(err, "Error opening USB Device - 53-File not found: FTDI USB device layer");
}

TEST_F(FtdiModuleTest, ReadTakesAtMostWhatIsWaiting) {
  ftdi_.devices = {{"SN123456", "QV"}};
  const FT_HANDLE h = open();
  ftdi_.input = "abcdef";
  EXPECT_EQ(A_FTDI_GetQueueStatus(&ftdi_, h), 6);
  std::string buffer, err;
  int32_t got = -1;
  ASSERT_TRUE(A_FTDI_ReadBytes(&ftdi_, h, 4, buffer, got, err));
  EXPECT_EQ(buffer, "abcd");
  EXPECT_EQ(got, 4);
  // Asks for 100 with 2 bytes left: the read shrinks to what is waiting. Reading an empty queue,
  // as the next call does, succeeds with a count of 0.
  ASSERT_TRUE(A_FTDI_ReadBytes(&ftdi_, h, 100, buffer, got, err));
  EXPECT_EQ(buffer, "ef");
  ASSERT_TRUE(A_FTDI_ReadBytes(&ftdi_, h, 100, buffer, got, err));
  EXPECT_EQ(buffer, "");
  EXPECT_EQ(got, 0);
}

TEST_F(FtdiModuleTest, ReadAndWriteFailureTexts) {
  struct Case {
    std::string call;
    FakeFtdi::Fault fault;
    bool reading;
    std::string message;
  };
  const Case cases[] = {
      {"FT_GetQueueStatus", {FT_IO_ERROR, false}, true, "FTDI Error in FT_GetQueueStatus 4"},
      {"FT_Read", {FT_INVALID_HANDLE, false}, true, "FTDI Error in FT_Read2 1"},
      {"FT_Read",
       {std::nullopt, true},
       true,
       "VB Error in A_FTDI_ReadBytes 48 Error in loading DLL"},
      {"FT_GetQueueStatus",
       {std::nullopt, true},
       true,
       "VB Error in A_FTDI_ReadBytes 48 Error in loading DLL"},
      {"FT_Write", {FT_IO_ERROR, false}, false, "FTDI Error in A_FTDI_WriteString :4"},
      {"FT_Write",
       {std::nullopt, true},
       false,
       "VB Error in A_FTDI_WriteString 48 Error in loading DLL"},
  };
  // Each case gets its own fake, so faults and unread input cannot leak into the next. The fault
  // is set after the open, which must succeed first.
  for (const Case& c : cases) {
    FakeFtdi ftdi(clock_);
    ftdi.devices = {{"SN123456", "QV"}};
    FT_HANDLE h = 0;
    std::string err;
    ASSERT_TRUE(A_FTDI_Open(&ftdi, "SN123456", h, err));
    // Bytes are waiting, so the empty buffer checked below shows that a failed read hands over
    // none of them.
    ftdi.input = "xyz";
    ftdi.faults[c.call] = c.fault;
    std::string buffer;
    int32_t got = 0;
    const bool ok = c.reading ? A_FTDI_ReadBytes(&ftdi, h, 10, buffer, got, err)
                              : A_FTDI_WriteString(&ftdi, h, "?HS2\r", err);
    EXPECT_FALSE(ok) << c.message;
    EXPECT_EQ(err, c.message);
    EXPECT_EQ(buffer, "");
  }
}

TEST_F(FtdiModuleTest, ShortWriteIsAFailureAndQueueQueryFailureCountsZero) {
  ftdi_.devices = {{"SN123456", "QV"}};
  const FT_HANDLE h = open();
  // The command is 5 bytes long, so a limit of 3 makes the library accept only part of it without
  // reporting an error status.
  ftdi_.writeLimit = 3;
  std::string err;
  EXPECT_FALSE(A_FTDI_WriteString(&ftdi_, h, "?HS2\r", err));
  EXPECT_EQ(err,
            "Error in A_FTDI_WriteString! Only able to send 3 bytes (out of 5 to the USB device.");
  // Three bytes are waiting, so the zeros below come from the failure and not from an empty queue.
  ftdi_.input = "abc";
  ftdi_.faults["FT_GetQueueStatus"].status = FT_IO_ERROR;
  EXPECT_EQ(A_FTDI_GetQueueStatus(&ftdi_, h), 0);
  ftdi_.faults["FT_GetQueueStatus"].callFails = true;
  EXPECT_EQ(A_FTDI_GetQueueStatus(&ftdi_, h), 0);
}

TEST_F(FtdiModuleTest, PurgeBothQueuesAndCloseIgnoreFailures) {
  ftdi_.devices = {{"SN123456", "QV"}};
  const FT_HANDLE h = open();
  A_FTDI_Purge(&ftdi_, h);
  // 3 is the receive bit 1 and the transmit bit 2 together.
  EXPECT_EQ(ftdi_.purges, std::vector<uint32_t>{3});
  // A failing close and a close without a layer both return quietly. Only the last close reaches
  // the device, hence the count of 1.
  ftdi_.faults["FT_Close"].callFails = true;
  A_FTDI_Close(&ftdi_, h);
  A_FTDI_Close(nullptr, h);
  ftdi_.faults.clear();
  A_FTDI_Close(&ftdi_, h);
  EXPECT_EQ(ftdi_.closes, 1);
}

}  // namespace
}  // namespace qv
