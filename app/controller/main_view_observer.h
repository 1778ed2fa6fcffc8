// The main window as a follower of the engine: each event becomes the window's own call.
#pragma once

#include <memory>

#include "engine_events.h"

namespace qv {

class MainViewObserver final : public EngineObserver {
 public:
  explicit MainViewObserver(std::unique_ptr<MainView> window) : window_(std::move(window)) {}
  void OnEvent(const EngineEvent& event) override;
  MainView& Window() { return *window_; }

 private:
  std::unique_ptr<MainView> window_;
};

}  // namespace qv
