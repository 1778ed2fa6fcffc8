/*
 * Checks the plain text functions behind a unit's record: taking values out of answers and file
 * names, counting progress, and wording status, versions and dates. No unit or port is involved.
 * Most tests run a table of inputs through one or two functions and compare whole strings, so
 * spacing and letter case count. The wording is compared literally, which means a change to a
 * displayed text has to be made here too.
 */
#include <gtest/gtest.h>

#include <ctime>

#include "answer_parse.h"
#include "date_text.h"
#include "progress.h"
#include "unit_info.h"

namespace qv {
namespace {

// The text between the brackets may be empty and still counts as found. The string starts empty in
// each round, so the failing cases also show that nothing was put into it.
TEST(AnswerParse, EnclosedText) {
  struct Case {
    const char* answer;
    bool found;
    const char* text;
  } cases[] = {
      {"QV-3310 Software Version [ 1.2.3 ] (1)", true, "1.2.3"},
      {"[]", true, ""},
      {"no brackets", false, ""},
      {"] before [", false, ""},
      {"[only open", false, ""},
      {"x ]a[ b] c", false, ""},  // the first "]" decides, not a later one
  };
  for (const auto& c : cases) {
    std::string text;
    EXPECT_EQ(EnclosedText(c.answer, '[', ']', text), c.found) << c.answer;
    EXPECT_EQ(text, c.text) << c.answer;
  }
}

// A lone quote must not serve as both the opening and the closing one, so the answer needs at
// least two characters.
TEST(AnswerParse, QuotedText) {
  struct Case {
    const char* answer;
    bool found;
    const char* text;
  } cases[] = {{"\"10A3F00000000001\"", true, "10A3F00000000001"},
               {"\"\"", true, ""},
               {"\"", false, ""},
               {"", false, ""},
               {"\"abc", false, ""},
               {"abc\"", false, ""}};
  for (const auto& c : cases) {
    std::string text;
    EXPECT_EQ(QuotedText(c.answer, text), c.found) << c.answer;
    EXPECT_EQ(text, c.text) << c.answer;
  }
}

TEST(AnswerParse, IDCodeIsFourDecimalDigits) {
  EXPECT_TRUE(IsValidIDCode("0001"));
  EXPECT_TRUE(IsValidIDCode("9999"));
  for (const char* bad : {"001", "00A1", "00001", "", " 001", "0x01"}) {
    EXPECT_FALSE(IsValidIDCode(bad)) << bad;
  }
}

TEST(AnswerParse, VersionFromApplicationFileName) {
  struct Case {
    const char* name;
    const char* prefix;
    const char* version;
  } cases[] = {{"3310R102A.X", "3310R", "1.02A"}, {"3310r102a.x", "3310R", "1.02a"},
               {"3310R10.X", "3310R", "?.??"},    {"3310RABCDE.X", "3310R", "?.??"},
               {"4480R2001", "4480R", "2.001"},   {"3310R102A.X", "4480R", "?.??"},
               {"3310R1.0.2A.X", "3310R", "?.??"}};
  for (const auto& c : cases) {
    EXPECT_EQ(VersionFromAppFileName(c.name, c.prefix), c.version) << c.name;
  }
}

TEST(AnswerParse, UseBackupOptionIsOneTrimmedLineOfAnyCase) {
  EXPECT_TRUE(HasUseBackupOption("UseBackupUPD"));
  EXPECT_TRUE(HasUseBackupOption("other\r\n  usebackupupd  \r\n"));
  // The whole line has to be the option, so a value added to it makes it a different line.
  EXPECT_FALSE(HasUseBackupOption("UseBackupUPD=1"));
  EXPECT_FALSE(HasUseBackupOption("UseBackupUPD\nOther"));  // lines end with CR LF only
  EXPECT_FALSE(HasUseBackupOption(""));
}

TEST(Progress, StepsAndOverallPercent) {
  UpgradeProgress p;
  // The percentage is (steps done + share of the current step) / (steps - 1). With a span of 8
  // each step is worth 12.5, so half of the first gives 6.25. Shares are held within 0 to 100,
  // which is why 150 gives 12.5 and -5 gives 0. Seven steps done plus a full one reach exactly
  // 100.
  p.CountSetupSteps(true, 2, 1);  // 9 steps: the span is 8
  EXPECT_EQ(p.stepsTotal, 9);
  EXPECT_EQ(p.stepsDone, 0);
  EXPECT_DOUBLE_EQ(p.OverallPercent(0), 0);
  EXPECT_DOUBLE_EQ(p.OverallPercent(50), 6.25);
  EXPECT_DOUBLE_EQ(p.OverallPercent(150), 12.5);
  EXPECT_DOUBLE_EQ(p.OverallPercent(-5), 0);
  p.stepsDone = 7;
  EXPECT_DOUBLE_EQ(p.OverallPercent(100), 100);

  // Counting the steps again starts the progress over, so the 3 steps done are dropped.
  p.stepsDone = 3;
  p.CountSetupSteps(false, 2, 1);
  EXPECT_EQ(p.stepsTotal, 1);
  EXPECT_EQ(p.stepsDone, 0);
  EXPECT_DOUBLE_EQ(p.OverallPercent(40), 40);  // no span to scale into: never a division by 0
}

TEST(UnitRecordTexts, StatusMessagesAndValues) {
  const auto& p3310 = ProfileQV3310();
  struct Case {
    int32_t status;
    const char* message;
    const char* infoValue;
  } cases[] = {{0, "No firmware selected", "Awaiting firmware selection"},
               {1, "Ready to update", "Ready to update"},
               {2, "Up to date", "Up to Date"},
               {3, "", "Unknown"},
               {4, "Updated successfully", "Successfully updated"},
               {5, "One or more errors occured", "One or more errors occured"},
               {6, "Device is not supported by this application", "Unknown"}};
  for (const auto& c : cases) {
    EXPECT_EQ(StatusMessage(c.status, p3310, ""), c.message) << c.status;
    EXPECT_EQ(StatusInfoValue(c.status), c.infoValue) << c.status;
  }
  // For a unit that is ready, a firmware description takes the place of the general "Ready to
  // update".
  EXPECT_EQ(StatusMessage(1, p3310, FirmwareDescription(12, "beta", "1.02A")),
            "Release 12 beta (1.02A)");
  // The wording for an unsupported device comes from the model's profile.
  EXPECT_EQ(StatusMessage(6, ProfileQV4480(), ""), "Device not supported by this application");
  EXPECT_EQ(StatusMessage(6, ProfileQV3360(), ""), "Device is not supported");
}

// Image -1 means that no release is known. Image 0 is where the two texts part: the version line
// shows it as Release 0, the info value as unknown. An empty release type still leaves its
// separating space, hence the two spaces before the bracket. An empty version display gives "()"
// in the first text and no brackets in the second.
TEST(UnitRecordTexts, VersionsAndGeneralInfo) {
  struct Case {
    int32_t image;
    const char* release;
    const char* display;
    const char* versions;
    const char* infoValue;
  } cases[] = {
      {-1, "", "", "Unknown", "Unknown Release "},
      {-1, "", "1.02A", "Unknown Release (1.02A)", "Unknown Release  (1.02A)"},
      {0, "", "1.02A", "Release 0  (1.02A)", "Unknown Release  (1.02A)"},
      {12, "", "1.02A", "Release 12  (1.02A)", "Release 12  (1.02A)"},
      {12, "beta", "", "Release 12 beta ()", "Release 12 beta"},
  };
  for (const auto& c : cases) {
    UnitInfo info;
    info.ImageNumber = c.image;
    info.ReleaseType = c.release;
    info.VersionDisplay = c.display;
    EXPECT_EQ(CurrentVersionsText(info), c.versions) << c.image << c.display;
    EXPECT_EQ(FirmwareVersionInfoValue(info), c.infoValue) << c.image << c.display;
  }

  UnitInfo info;
  std::vector<std::string> labels, values;
  GeneralUnitInfo(info, labels, values);
  EXPECT_EQ(labels, (std::vector<std::string>{"Serial Number", "Unit ID", "Bootloader Version",
                                              "Firmware Version", "Device Status"}));
  EXPECT_EQ(values[0], "Unknown");
  EXPECT_EQ(values[1], "Unknown");
  EXPECT_EQ(values[2], "Unknown");
  info.SerialNumber = "A123";
  info.UnitID = "10A3F00000000001";
  info.IDCode = "0001";
  info.DeviceStatus = 5;
  // The same vectors are passed again and must end up with five values, so the function has to
  // replace their contents and not append to them.
  GeneralUnitInfo(info, labels, values);
  EXPECT_EQ(values, (std::vector<std::string>{"A123", "10A3F00000000001", "0001",
                                              "Unknown Release ", "One or more errors occured"}));
}

// The expected texts are in local time. The flash form writes the day without a leading zero (5
// Mar), the backup form with one (March 05), and both keep two digits for the time.
TEST(DateTexts, FlashAndBackupForms) {
  auto local = [](int year, int month, int day, int h, int m, int sec) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = h;
    tm.tm_min = m;
    tm.tm_sec = sec;
    // A value of -1 lets mktime work out whether daylight saving applies; a fixed value could
    // shift the hour by one on some dates.
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
  };
  EXPECT_EQ(FlashDateText(local(2009, 3, 5, 14, 3, 7)), "5 Mar 2009, 14:03:07");
  EXPECT_EQ(FlashDateText(local(2010, 12, 25, 9, 8, 0)), "25 Dec 2010, 09:08:00");
  EXPECT_EQ(BackupDateText(local(2009, 3, 5, 14, 3, 7)), "March 05,2009 at 14:03:07");
  EXPECT_EQ(BackupDateText(local(2010, 9, 30, 0, 0, 59)), "September 30,2010 at 00:00:59");
}

}  // namespace
}  // namespace qv
