// What the update engine reports as it works. The main window, qvtool's console, the automation
// server and the tests follow the engine by subscribing to these events; none of them stands in
// for another. Every event is raised on the engine's thread.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "device_rows.h"
#include "views.h"

namespace qv {

// What the engine is doing. Every entry point that starts work checks it, so that an operation
// never runs inside another one (the long ones serve the event loop while they wait).
enum class EngineActivity {
  Idle,
  Starting,
  CheckingWeb,
  Searching,
  Locating,
  Updating,
  Verifying,
  ShuttingDown,
};

// The refusal of an entry point while another operation runs.
inline constexpr const char* kBusyMessage =
    "Another operation is in progress; try again when it has finished";

namespace events {

struct ModeChanged {
  DisplayMode mode;
};
struct ProgressChanged {
  std::string text;
};
struct TitleChanged {
  std::string text;
};
// The line offering a newer release of the program; empty takes it away.
struct NewVersionMessage {
  std::string text;
};
// A caption for a while; empty restores the normal one.
struct CaptionChanged {
  std::string text;
};
// The error display, waiting for OK (when there is a window to press it).
struct ErrorShown {
  std::string title;
  std::string message;
};
// The device list replaced, in display order.
struct DevicesListed {
  std::vector<DeviceRow> rows;
};
// The devices' states changed (status, selection, chosen firmware).
struct RowsChanged {
  std::vector<DeviceRow> rows;
};
struct DevicesCleared {};
// The device the update run works on now; null between devices.
struct CurrentUnitChanged {
  DevicePtr device;
};
// A step of an upgrade. One after another: the current device (null for the resets between
// devices). At the same time (onRow): the device upgraded on a worker thread, whose identity only
// may be used here.
struct UnitProgress {
  DevicePtr device;
  std::string title;
  std::string operation;
  float percent = 0;
  bool onRow = false;
};
struct AnimationStopped {};

}  // namespace events

using EngineEvent =
    std::variant<events::ModeChanged, events::ProgressChanged, events::TitleChanged,
                 events::NewVersionMessage, events::CaptionChanged, events::ErrorShown,
                 events::DevicesListed, events::RowsChanged, events::DevicesCleared,
                 events::CurrentUnitChanged, events::UnitProgress, events::AnimationStopped>;

class EngineObserver {
 public:
  virtual ~EngineObserver() = default;
  virtual void OnEvent(const EngineEvent& event) = 0;
};

}  // namespace qv
