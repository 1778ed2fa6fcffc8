/*
 * Records the box, then answers from the queue, next from the set default, and last with Yes or OK
 * by its buttons.
 */
#include "prompts.h"

namespace qv {

MsgAnswer ScriptedPrompts::MsgBox(const std::string& text, MsgButtons buttons, MsgIcon icon,
                                  const std::string& title) {
  boxes_.push_back({text, title, buttons, icon});
  if (!answers_.empty()) {
    MsgAnswer a = answers_.front();
    answers_.pop_front();
    return a;
  }
  if (hasDefault_) return default_;
  return IsYesNoQuestion(buttons) ? MsgAnswer::Yes : MsgAnswer::OK;
}

}  // namespace qv
