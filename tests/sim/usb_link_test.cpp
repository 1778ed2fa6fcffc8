/*
 * Talks to an emulated QV-3360 through the FTDI driver calls of an emulated USB converter instead
 * of a serial port. SetUp attaches the unit and opens the converter by serial number; ask then
 * writes a command and serves the virtual clock, reading the receive queue until a carriage return
 * arrives. The tests cover listing, a refused second open and a unit that leaves the converter's
 * speed.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "emulator.h"

namespace qv::sim {
namespace {

class UsbLink : public ::testing::Test {
 protected:
  void SetUp() override {
    ftdi_.attach("SN140001", "QV-3360 TE Simulator", unit_);
    ASSERT_EQ(ftdi_.FT_OpenEx(const_cast<char*>("SN140001"), FT_OPEN_BY_SERIAL_NUMBER, &handle_),
              FT_OK);
    ftdi_.SetReceivePoll(handle_, [this] { ++polls_; });
  }

  std::optional<std::string> ask(const std::string& command) {
    const std::string line = command + "\r";
    uint32_t written = 0;
    EXPECT_EQ(ftdi_.FT_Write(handle_, line.data(), static_cast<uint32_t>(line.size()), &written),
              FT_OK);
    EXPECT_EQ(written, line.size());
    std::string input;
    clock_.serveFor(1000, [&] {
      uint32_t waiting = 0, got = 0;
      char buffer[512];
      ftdi_.FT_GetQueueStatus(handle_, &waiting);
      // Reading no more than is waiting or than the buffer holds keeps the copy within 512 bytes;
      // the rest is fetched when the condition runs again.
      ftdi_.FT_Read(handle_, buffer, std::min<uint32_t>(waiting, sizeof buffer), &got);
      input.append(buffer, got);
      return input.find('\r') != std::string::npos;
    });
    if (input.find('\r') == std::string::npos) return std::nullopt;
    return input.substr(0, input.find('\r'));
  }

  VirtualClock clock_;
  Instrument unit_{DefaultConfig(Model::QV3360)};
  // Built from clock_, which therefore has to stay declared before it.
  SimFtdi ftdi_{clock_};
  FT_HANDLE handle_ = 0;
  int polls_ = 0;
};

TEST_F(UsbLink, ListsTheConverterAndCarriesCommands) {
  uint32_t count = 0;
  ASSERT_EQ(ftdi_.FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY), FT_OK);
  EXPECT_EQ(count, 1u);
  char text[kFtdiTextMax + 1];
  // With FT_LIST_BY_INDEX the first argument is the index itself, cast to a pointer. Only one
  // device is attached, so index 1 is not found below.
  ASSERT_EQ(ftdi_.FT_ListDevices(reinterpret_cast<void*>(0), text,
                                 FT_LIST_BY_INDEX | FT_OPEN_BY_DESCRIPTION),
            FT_OK);
  EXPECT_STREQ(text, "QV-3360 TE Simulator");
  EXPECT_EQ(ftdi_.FT_ListDevices(reinterpret_cast<void*>(1), text,
                                 FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER),
            FT_DEVICE_NOT_FOUND);
  FT_HANDLE second = 0;
  EXPECT_EQ(ftdi_.FT_OpenEx(const_cast<char*>("SN140001"), FT_OPEN_BY_SERIAL_NUMBER, &second),
            FT_DEVICE_NOT_OPENED);

  EXPECT_EQ(ask("?HS2"), "QV-3360 Software Version [1.02] (1)");
  EXPECT_GT(polls_, 0);
  EXPECT_EQ(ask(">HN11=1"), "ABL1");  // no answer, then the restarted bootloader's banner
  EXPECT_EQ(ask("CGMD"), "3360");
}

TEST_F(UsbLink, UnitAtAnotherSpeedIsLostBehindTheConverter) {
  // The unit changes its speed but the converter does not follow, so the next command is lost as
  // well.
  EXPECT_EQ(ask(">HN27=4"), std::nullopt);
  EXPECT_EQ(ask("?HS2"), std::nullopt);
  EXPECT_EQ(ftdi_.FT_Close(handle_), FT_OK);
  EXPECT_EQ(ftdi_.FT_Close(handle_), FT_INVALID_HANDLE);
}

}  // namespace
}  // namespace qv::sim
