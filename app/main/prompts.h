// How core code asks the user: modal message boxes with a title, buttons and an icon. The Qt UI
// shows real boxes; the command line and the tests answer from a script.
#pragma once

#include <deque>
#include <string>
#include <vector>

namespace qv {

// YesNoDefaultNo: a Yes/No question whose Enter key answers No, for a Yes that does harm.
enum class MsgButtons { OK, OKCancel, YesNo, YesNoCancel, YesNoDefaultNo };

inline bool IsYesNoQuestion(MsgButtons buttons) {
  return buttons == MsgButtons::YesNo || buttons == MsgButtons::YesNoDefaultNo ||
         buttons == MsgButtons::YesNoCancel;
}
enum class MsgIcon { None, Information, Question, Warning, Error };
enum class MsgAnswer { OK, Cancel, Yes, No };

class Prompts {
 public:
  virtual ~Prompts() = default;
  virtual MsgAnswer MsgBox(const std::string& text, MsgButtons buttons = MsgButtons::OK,
                           MsgIcon icon = MsgIcon::None, const std::string& title = "") = 0;
};

// Answers from a queue (then with a default) and records every box it was shown.
class ScriptedPrompts final : public Prompts {
 public:
  struct Box {
    std::string text;
    std::string title;
    MsgButtons buttons;
    MsgIcon icon;
  };

  explicit ScriptedPrompts(std::deque<MsgAnswer> answers = {}) : answers_(std::move(answers)) {}
  // Answer given once the queue is empty; without one, the box's first button (OK or Yes).
  void setDefaultAnswer(MsgAnswer a) {
    default_ = a;
    hasDefault_ = true;
  }
  void queue(MsgAnswer a) { answers_.push_back(a); }
  const std::vector<Box>& boxes() const { return boxes_; }

  MsgAnswer MsgBox(const std::string& text, MsgButtons buttons, MsgIcon icon,
                   const std::string& title) override;

 private:
  std::deque<MsgAnswer> answers_;
  std::vector<Box> boxes_;
  MsgAnswer default_ = MsgAnswer::OK;
  bool hasDefault_ = false;
};

}  // namespace qv
