// The automation mode's message boxes: answered at once with the answer that starts nothing,
// and kept for the error log until the log exists.
#include "automation_prompts.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

std::vector<std::string> Messages(const ErrorLog& log, int32_t position) {
  LogTime time;
  int32_t count = 0;
  log.A_GetErrorInfo(position, time, count);
  std::vector<std::string> messages;
  for (int32_t m = 1; m <= count; ++m) messages.push_back(log.A_GetErrorMsgs(position, m));
  return messages;
}

TEST(AutomationPrompts, EveryBoxGetsTheAnswerThatStartsNothing) {
  struct Case {
    MsgButtons buttons;
    MsgAnswer answer;
    const char* logged;
  };
  for (const Case& c : {Case{MsgButtons::OK, MsgAnswer::OK, "Answered OK"},
                        Case{MsgButtons::OKCancel, MsgAnswer::Cancel, "Answered Cancel"},
                        Case{MsgButtons::YesNo, MsgAnswer::No, "Answered No"},
                        Case{MsgButtons::YesNoCancel, MsgAnswer::Cancel, "Answered Cancel"}}) {
    AutomationPrompts prompts;
    ErrorLog log;
    prompts.LogTo(&log);
    EXPECT_EQ(prompts.MsgBox("Continue?", c.buttons, MsgIcon::Question, "Question"), c.answer);
    EXPECT_TRUE(Messages(log, 1).back().starts_with(c.logged)) << c.logged;
  }
}

TEST(AutomationPrompts, BoxesAnsweredBeforeTheLogExistsGoIntoItWhenItIsGiven) {
  AutomationPrompts prompts;
  prompts.MsgBox("Error loading firmware version database: Root path /v doesn't exist",
                 MsgButtons::OK, MsgIcon::Error, "Error loading firmware version database");
  ErrorLog log;
  prompts.LogTo(&log);
  ASSERT_EQ(log.prop_NumErrors(), 1);
  LogTime time;
  int32_t count = 0;
  EXPECT_EQ(log.A_GetErrorInfo(1, time, count), "Error loading firmware version database");
  EXPECT_EQ(Messages(log, 1),
            (std::vector<std::string>{
                "Error loading firmware version database: Root path /v doesn't exist",
                "Answered OK: nobody can answer a message box in automation mode"}));

  // Later boxes go in directly, one message per line of text; a box without a title carries
  // the program's name.
  prompts.MsgBox("One.\r\n\r\nTwo.", MsgButtons::YesNo, MsgIcon::Question, "");
  ASSERT_EQ(log.prop_NumErrors(), 2);
  EXPECT_EQ(log.A_GetErrorInfo(2, time, count), "QV Firmware Update Utility");
  EXPECT_EQ(
      Messages(log, 2),
      (std::vector<std::string>{
          "One.", "Two.", "Answered No: nobody can answer a message box in automation mode"}));

  // Once the log is taken away (the controller is gone) a box reaches standard error only.
  prompts.LogTo(nullptr);
  prompts.MsgBox("After the end", MsgButtons::OK, MsgIcon::Error, "Late");
  EXPECT_EQ(log.prop_NumErrors(), 2);
}

}  // namespace
}  // namespace qv
