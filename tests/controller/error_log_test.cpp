/*
 * Checks the error log on its own, without a controller. An entry gets a reference number when it
 * is inserted and takes its messages by that reference, but it is read back by position, counted
 * from 1. The tests pin how the two numberings part after a clear, what reads outside the log
 * return, and how the log is laid out as the text of the errors file.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "error_log.h"

namespace qv::test {
namespace {

TEST(ErrorLog, ReferenceNumbersCountFromZeroAcrossClears) {
  ErrorLog log;
  std::vector<std::pair<ErrorLog::Change, int32_t>> changes;
  log.Changed.Add([&](ErrorLog::Change c, int32_t p) { changes.emplace_back(c, p); });
  EXPECT_EQ(log.A_InsertErrorInstance("first", {}), 0);
  EXPECT_EQ(log.A_InsertErrorInstance("second", {}), 1);
  // Clearing empties the log but does not rewind the counter: the next entry sits at position 1
  // and has reference 2.
  log.A_ClearErrors();
  EXPECT_EQ(log.prop_NumErrors(), 0);
  EXPECT_EQ(log.A_InsertErrorInstance("third", {}), 2);
  EXPECT_EQ(log.ReferenceNumberAt(1), 2);
  // Three inserts and one clear make four notifications; index 2 is the clear, between the second
  // and third insert.
  EXPECT_EQ(changes.size(), 4u);
  EXPECT_EQ(changes[2].first, ErrorLog::Change::Cleared);
}

TEST(ErrorLog, MessagesGoToTheInstanceOfTheirReference) {
  ErrorLog log;
  const LogTime t = std::chrono::system_clock::from_time_t(1000);
  const int32_t a = log.A_InsertErrorInstance("a", t);
  const int32_t b = log.A_InsertErrorInstance("b", t);
  log.A_AddErrorToInstance(b, "b1");
  log.A_AddErrorToInstance(a, "a1");
  log.A_AddErrorToInstance(b, "b2");
  // No entry has reference 7, so this message is dropped; b still counts two messages below.
  log.A_AddErrorToInstance(7, "nowhere");
  LogTime time{};
  int32_t count = 0;
  EXPECT_EQ(log.A_GetErrorInfo(2, time, count), "b");
  EXPECT_EQ(count, 2);
  EXPECT_EQ(time, t);
  EXPECT_EQ(log.A_GetErrorMsgs(2, 2), "b2");
  EXPECT_EQ(log.A_GetErrorMsgs(1, 1), "a1");

  log.A_SelectErrorInstance(b);
  EXPECT_EQ(log.prop_SelectedPosition(), 2);
  // An unknown reference leaves the earlier selection in place.
  log.A_SelectErrorInstance(9);
  EXPECT_EQ(log.prop_SelectedPosition(), 2);
}

TEST(ErrorLog, PositionsOutsideTheLogGiveEmptyResults) {
  ErrorLog log;
  log.A_AddErrorToInstance(log.A_InsertErrorInstance("only", {}), "m");
  for (int32_t position : {0, 2, -1}) {
    // Both out parameters start with recognisable values, to show that a failed read does not
    // write to them.
    LogTime time = std::chrono::system_clock::from_time_t(5);
    int32_t count = 42;
    EXPECT_EQ(log.A_GetErrorInfo(position, time, count), "");
    EXPECT_EQ(count, 42);
    EXPECT_EQ(time, std::chrono::system_clock::from_time_t(5));
    EXPECT_EQ(log.A_GetErrorMsgs(position, 1), "");
  }
  EXPECT_EQ(log.A_GetErrorMsgs(1, 0), "");
  EXPECT_EQ(log.A_GetErrorMsgs(1, 2), "");
}

class LocalTimeUtc : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    // Copied into a string because the pointer from getenv may not survive the setenv below.
    saved_ = tz ? std::optional<std::string>(tz) : std::nullopt;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  std::optional<std::string> saved_;
};

TEST_F(LocalTimeUtc, ErrorsFileLeavesUntitledInstancesOut) {
  ErrorLog log;
  const LogTime t = std::chrono::system_clock::from_time_t(1173103407);  // 2007-03-05 14:03:27
  const int32_t a = log.A_InsertErrorInstance("Error Importing Firmware Archive(s)", t);
  log.A_AddErrorToInstance(a, "first message");
  log.A_AddErrorToInstance(a, "second message");
  log.A_AddErrorToInstance(log.A_InsertErrorInstance("", t), "hidden");
  // An entry without messages still gets its heading line, unlike the untitled one above, which
  // disappears together with its message.
  log.A_InsertErrorInstance("Empty", std::chrono::system_clock::from_time_t(1199145599));
  EXPECT_EQ(ErrorsFileText(log),
            "Mar-05-2007 14:03:27 - Error Importing Firmware Archive(s)\r\n"
            "\tfirst message\r\n\tsecond message\r\n"
            "Dec-31-2007 23:59:59 - Empty\r\n");
}

}  // namespace
}  // namespace qv::test
