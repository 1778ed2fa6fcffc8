/*
 * Turns engine events into calls on the main window it owns. OnEvent visits the event variant, and
 * the if constexpr chain picks the call from the event's type at compile time, so no run-time type
 * test is made. Nothing is stored or queued here: the window sees changes in the order the events
 * arrive. An event type without a branch compiles and is ignored.
 */
#include "main_view_observer.h"

namespace qv {

void MainViewObserver::OnEvent(const EngineEvent& event) {
  MainView& w = *window_;
  std::visit(
      [&w](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, events::ModeChanged>) {
          w.prop_DisplayMode(e.mode);
        } else if constexpr (std::is_same_v<E, events::ProgressChanged>) {
          w.prop_ProgressString(e.text);
        } else if constexpr (std::is_same_v<E, events::TitleChanged>) {
          w.prop_Title(e.text);
        } else if constexpr (std::is_same_v<E, events::NewVersionMessage>) {
          w.prop_NewVersionMessage(e.text);
        } else if constexpr (std::is_same_v<E, events::CaptionChanged>) {
          // An empty text asks for the window's normal caption back; it does not blank the
          // caption.
          if (e.text.empty()) {
            w.UpdateCaption();
          } else {
            w.prop_Caption(e.text);
          }
        } else if constexpr (std::is_same_v<E, events::ErrorShown>) {
          w.A_SetErrorDisplayMessage(e.title, e.message);
        } else if constexpr (std::is_same_v<E, events::DevicesListed>) {
          w.A_LinkDevicesToDisplay(e.rows);
        } else if constexpr (std::is_same_v<E, events::RowsChanged>) {
          w.A_UpdateUnitDisplay(e.rows);
        } else if constexpr (std::is_same_v<E, events::DevicesCleared>) {
          w.A_RemoveAllDevicesFromDisplay();
        } else if constexpr (std::is_same_v<E, events::CurrentUnitChanged>) {
          w.A_SelectDeviceForUpdate(e.device);
        } else if constexpr (std::is_same_v<E, events::UnitProgress>) {
          // The parallel run sets onRow, since several devices progress at once and each needs its
          // own row. Otherwise the one current status is set, and the event's device is not used.
          if (e.onRow) {
            w.A_DeviceRowStatus(e.device, e.title, e.operation, e.percent);
          } else {
            w.A_DeviceUpdateStatus(e.title, e.operation, e.percent);
          }
        } else if constexpr (std::is_same_v<E, events::AnimationStopped>) {
          w.A_StopAnimation();
        }
      },
      event);
}

}  // namespace qv
