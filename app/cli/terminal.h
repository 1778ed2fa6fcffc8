// What the commands that drive instruments share on the terminal: questions answered there,
// and the progress bar.
#pragma once

#include <unistd.h>

#include <cctype>
#include <iostream>
#include <string>

#include "prompts.h"
#include "shown_text.h"

namespace qv::cli {

// Questions asked on the terminal; without one, the safe answer (No, Cancel or OK). With
// assumeYes a Yes/No question is answered Yes without asking.
class TerminalPrompts final : public Prompts {
 public:
  explicit TerminalPrompts(bool assumeYes = false) : assumeYes_(assumeYes) {}
  MsgAnswer MsgBox(const std::string& text, MsgButtons buttons, MsgIcon,
                   const std::string& title) override {
    const bool yesNo = IsYesNoQuestion(buttons);
    const MsgAnswer safe = yesNo                       ? MsgAnswer::No
                           : buttons == MsgButtons::OK ? MsgAnswer::OK
                                                       : MsgAnswer::Cancel;
    std::cerr << '\n' << Shown(title) << '\n' << ShownLines(text);
    if (yesNo && assumeYes_) return MsgAnswer::Yes;
    if (buttons == MsgButtons::OK) return safe;
    if (!isatty(STDIN_FILENO)) {
      std::cerr << "No terminal to answer: " << (yesNo ? "No" : "Cancel") << '\n';
      declined_ = declined_ || yesNo;
      return safe;
    }
    std::cerr << (yesNo ? "[y/N] " : "[o/C] ") << std::flush;
    std::string line;
    if (!std::getline(std::cin, line) || line.empty()) return safe;
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(line[0])));
    if (yesNo) {
      declined_ = declined_ || c != 'y';
      return c == 'y' ? MsgAnswer::Yes : MsgAnswer::No;
    }
    return c == 'o' ? MsgAnswer::OK : safe;
  }
  // Whether a Yes/No question was answered No.
  bool declined() const { return declined_; }

 private:
  bool assumeYes_;
  bool declined_ = false;
};

// One progress line, redrawn in place: "[#####     ] 50% title - operation".
inline void DrawProgressBar(const std::string& title, const std::string& operation, float percent) {
  constexpr int kWidth = 30;
  constexpr size_t kTextWidth = 60;
  const float clamped = percent < 0 ? 0 : percent > 100 ? 100 : percent;
  const int filled = static_cast<int>(clamped * kWidth / 100);
  std::string text = Shown(title + (operation.empty() ? "" : " - " + operation));
  if (text.size() > kTextWidth) text.resize(kTextWidth);
  std::cout << "\r[" << std::string(filled, '#') << std::string(kWidth - filled, ' ') << "] "
            << static_cast<int>(clamped) << "% " << text
            << std::string(kTextWidth - text.size(), ' ') << std::flush;
}

}  // namespace qv::cli
