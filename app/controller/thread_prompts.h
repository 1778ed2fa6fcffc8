// The message boxes the devices ask through. On the controller's thread they are the
// controller's own; from a worker of the parallel update run the box is shown on the
// controller's thread, which owns the windows, and the worker waits for the answer.
#pragma once

#include <thread>

#include "prompts.h"
#include "upgrade_workers.h"

namespace qv {

class ControllerThreadPrompts final : public Prompts {
 public:
  // Created on the controller's thread. workers: none when there is no parallel run.
  ControllerThreadPrompts(Prompts& prompts, UpgradeWorkers* workers)
      : prompts_(prompts), workers_(workers), home_(std::this_thread::get_id()) {}

  MsgAnswer MsgBox(const std::string& text, MsgButtons buttons, MsgIcon icon,
                   const std::string& title) override {
    if (!workers_ || std::this_thread::get_id() == home_) {
      return prompts_.MsgBox(text, buttons, icon, title);
    }
    MsgAnswer answer = MsgAnswer::Cancel;
    workers_->Call([&] { answer = prompts_.MsgBox(text, buttons, icon, title); });
    return answer;
  }

 private:
  Prompts& prompts_;
  UpgradeWorkers* workers_;
  std::thread::id home_;
};

}  // namespace qv
