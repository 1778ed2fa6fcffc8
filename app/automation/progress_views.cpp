/*
 * Wraps a window factory so that the main window comes back inside a decorator, while the other
 * windows are passed through as they are. The decorator forwards each call to the real window, if
 * there is one, and on the way notes the display mode and the device in hand. Progress reports go
 * on to the sink together with their device, and each entry into the updating mode raises a
 * counter that the factory makes public.
 */
#include "progress_views.h"

namespace qv {

namespace {

// The real main window, with the progress of the device in hand copied to the sink. Without a
// real main window the reports still reach the sink.
class ProgressMainView final : public MainView {
 public:
  ProgressMainView(std::unique_ptr<MainView> window, const ProgressViews::ProgressSink& sink,
                   int& updateRuns)
      : window_(std::move(window)), sink_(sink), updateRuns_(updateRuns) {}

  void Show() override {
    if (window_) window_->Show();
  }
  void prop_DisplayMode(int32_t mode) override {
    mode_ = mode;
    // Each request for the updating mode counts, without a look at the mode before it.
    if (mode == DisplayUpdating) ++updateRuns_;
    if (window_) window_->prop_DisplayMode(mode);
  }
  int32_t prop_DisplayMode() const override {
    // Without a window the mode last set here is the answer, DisplayInitialising until there is
    // one.
    return window_ ? window_->prop_DisplayMode() : mode_;
  }
  void prop_Title(const std::string& text) override {
    if (window_) window_->prop_Title(text);
  }
  void prop_ProgressString(const std::string& text) override {
    if (window_) window_->prop_ProgressString(text);
  }
  void prop_NewVersionMessage(const std::string& text) override {
    if (window_) window_->prop_NewVersionMessage(text);
  }
  void prop_Caption(const std::string& text) override {
    if (window_) window_->prop_Caption(text);
  }
  void UpdateCaption() override {
    if (window_) window_->UpdateCaption();
  }
  void A_SetErrorDisplayMessage(const std::string& title, const std::string& message) override {
    if (window_) window_->A_SetErrorDisplayMessage(title, message);
  }
  // This report names no device, so it is credited to the one last given to
  // A_SelectDeviceForUpdate. Before a selection, or after the display has been cleared, it goes no
  // further than the window.
  void A_DeviceUpdateStatus(const std::string& title, const std::string& operation,
                            float percent) override {
    if (window_) window_->A_DeviceUpdateStatus(title, operation, percent);
    // The resets between devices come with no device in hand and are not progress.
    if (current_ && sink_) sink_(current_, title, operation, percent);
  }
  // Here the report brings its own device, so it reaches the sink whether or not one is selected.
  void A_DeviceRowStatus(const DevicePtr& device, const std::string& title,
                         const std::string& operation, float percent) override {
    if (window_) window_->A_DeviceRowStatus(device, title, operation, percent);
    if (sink_) sink_(device, title, operation, percent);
  }
  void A_LinkDevicesToDisplay(const DeviceList& devices) override {
    if (window_) window_->A_LinkDevicesToDisplay(devices);
  }
  void A_UpdateUnitDisplay() override {
    if (window_) window_->A_UpdateUnitDisplay();
  }
  void A_SelectDeviceForUpdate(const DevicePtr& device) override {
    // Set before the window is told, so that a report made during that call is already credited to
    // the new device.
    current_ = device;
    if (window_) window_->A_SelectDeviceForUpdate(device);
  }
  void A_RemoveAllDevicesFromDisplay() override {
    // The devices are off the display, so later reports must not be credited to the last of them.
    current_.reset();
    if (window_) window_->A_RemoveAllDevicesFromDisplay();
  }
  void A_StopAnimation() override {
    if (window_) window_->A_StopAnimation();
  }

 private:
  std::unique_ptr<MainView> window_;
  // This and the counter below refer to members of the ProgressViews that made the window, which
  // therefore has to outlive it.
  const ProgressViews::ProgressSink& sink_;
  int& updateRuns_;
  DevicePtr current_;
  int32_t mode_ = DisplayInitialising;
};

}  // namespace

// The wrapped factory is kept by reference and must outlive this object. An empty sink is allowed,
// as it is tested before each use.
ProgressViews::ProgressViews(ViewFactory& windows, ProgressSink sink)
    : windows_(windows), sink_(std::move(sink)) {}

std::unique_ptr<ErrorDisplayView> ProgressViews::CreateErrorDisplay(ErrorLog& log) {
  return windows_.CreateErrorDisplay(log);
}
std::unique_ptr<UnitGraphicsView> ProgressViews::CreateUnitGraphics() {
  return windows_.CreateUnitGraphics();
}
std::unique_ptr<MainView> ProgressViews::CreateMainForm(MainFormEvents& events) {
  return std::make_unique<ProgressMainView>(windows_.CreateMainForm(events), sink_, updateRuns_);
}
std::unique_ptr<OptionsView> ProgressViews::CreateOptionsForm(OptionsEvents& events) {
  return windows_.CreateOptionsForm(events);
}
std::unique_ptr<DBManagerView> ProgressViews::CreateDBManager(DBManagerEvents& events) {
  return windows_.CreateDBManager(events);
}
std::unique_ptr<UnitInfoView> ProgressViews::CreateUnitInfo() {
  return windows_.CreateUnitInfo();
}
std::unique_ptr<VersionSelectView> ProgressViews::CreateVersionSelect() {
  return windows_.CreateVersionSelect();
}
std::unique_ptr<ManualLocateView> ProgressViews::CreateManualLocate(ManualLocateEvents& events) {
  return windows_.CreateManualLocate(events);
}
std::unique_ptr<FirstTimeHelpView> ProgressViews::CreateFirstTimeHelp(FirstTimeHelpEvents& events) {
  return windows_.CreateFirstTimeHelp(events);
}
std::unique_ptr<NewVersionInfoView> ProgressViews::CreateNewVersionInfo(Desktop& desktop) {
  return windows_.CreateNewVersionInfo(desktop);
}

}  // namespace qv
