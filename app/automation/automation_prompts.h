// The message boxes of the automation mode. Nobody is there to answer them, and a modal box
// would hold the client's call for ever, so each box is answered at once with the answer that
// starts nothing (OK, No or Cancel). Its text goes to standard error and into the error log,
// so that errors.txt keeps what a user would have been shown.
#pragma once

#include <string>
#include <vector>

#include "error_log.h"
#include "prompts.h"

namespace qv {

class AutomationPrompts final : public Prompts {
 public:
  // The log the boxes go into from now on; the boxes answered before (the start-up's) are
  // added to it at once. Null: standard error only.
  void LogTo(ErrorLog* log);

  MsgAnswer MsgBox(const std::string& text, MsgButtons buttons, MsgIcon icon,
                   const std::string& title) override;

  // The last question answered No or Cancel since ForgetDeclined ("" for none): its title and
  // its text on one line.
  const std::string& LastDeclined() const { return declined_; }
  void ForgetDeclined() { declined_.clear(); }

 private:
  struct Answered {
    std::string title;
    std::vector<std::string> lines;
    LogTime time;
  };
  void Log(const Answered& box);

  ErrorLog* log_ = nullptr;
  std::vector<Answered> pending_;
  std::string declined_;
};

}  // namespace qv
