// The program's message boxes: the prompts seam shown as modal Qt message boxes over the active
// window.
#pragma once

#include "prompts.h"

namespace qv::ui {

class MessageBoxes final : public Prompts {
 public:
  MsgAnswer MsgBox(const std::string& text, MsgButtons buttons, MsgIcon icon,
                   const std::string& title) override;
};

}  // namespace qv::ui
