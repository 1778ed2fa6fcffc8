/*
 * Answers message boxes on the spot without showing them and keeps a record of each. MsgBox picks
 * the answer from the button set, writes the box to stderr on one line and hands it to the error
 * log, or to a pending list while no log is set. LogTo sets the log and empties that list into it
 * in the order the boxes came.
 */
#include "automation_prompts.h"

#include <chrono>
#include <cstdio>

#include "text.h"

namespace qv {

namespace {

// The answer that leaves things as they are: a question is declined, a notice acknowledged.
MsgAnswer CautiousAnswer(MsgButtons buttons) {
  switch (buttons) {
    case MsgButtons::YesNo:
    case MsgButtons::YesNoDefaultNo:
      return MsgAnswer::No;
    case MsgButtons::OKCancel:
    case MsgButtons::YesNoCancel:
      return MsgAnswer::Cancel;
    default:
      return MsgAnswer::OK;
  }
}

const char* AnswerName(MsgAnswer answer) {
  switch (answer) {
    case MsgAnswer::Yes:
      return "Yes";
    case MsgAnswer::No:
      return "No";
    case MsgAnswer::Cancel:
      return "Cancel";
    default:
      return "OK";
  }
}

}  // namespace

void AutomationPrompts::LogTo(ErrorLog* log) {
  log_ = log;
  if (!log_) return;
  for (const Answered& box : pending_) Log(box);
  pending_.clear();
}

MsgAnswer AutomationPrompts::MsgBox(const std::string& text, MsgButtons buttons, MsgIcon,
                                    const std::string& title) {
  const MsgAnswer answer = CautiousAnswer(buttons);
  Answered box{
      title.empty() ? "QV Firmware Update Utility" : title, {}, std::chrono::system_clock::now()};
  for (std::string& line : Split(text, "\r\n")) {
    if (!line.empty()) box.lines.push_back(std::move(line));
  }
  box.lines.push_back(std::string("Answered ") + AnswerName(answer) +
                      ": nobody can answer a message box in automation mode");

  std::string shown = "qvupdate: " + box.title + ":";
  for (const std::string& line : box.lines) shown += " " + line;
  std::fprintf(stderr, "%s\n", shown.c_str());
  if (buttons != MsgButtons::OK) {
    declined_ = box.title + ":";
    // The last line is the "Answered" note added above and stays out: a box with the lines A and B
    // leaves "title: A B".
    for (size_t i = 0; i + 1 < box.lines.size(); ++i) declined_ += " " + box.lines[i];
  }
  if (log_)
    Log(box);
  else
    pending_.push_back(std::move(box));
  return answer;
}

void AutomationPrompts::Log(const Answered& box) {
  // The box's own time is passed on, since a pending box is logged later than it was answered.
  const int32_t reference = log_->A_InsertErrorInstance(box.title, box.time);
  for (const std::string& line : box.lines) log_->A_AddErrorToInstance(reference, line);
}

}  // namespace qv
