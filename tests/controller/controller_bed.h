// The controller with recording windows and a record of its events, on virtual time, with
// emulated units behind COM names and FTDI converters, and the program's folders in a temporary
// folder.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "app_state.h"
#include "clock.h"
#include "controller.h"
#include "emulator.h"
#include "engine_events.h"
#include "prompts.h"
#include "temp_dir.h"
#include "version_package.h"
#include "views.h"

namespace qv::test {

// Every event the engine reports, in order, also those of its teardown. The devices in them are
// kept by identity only: the record never keeps a device, and with it its goodbye, alive.
class EventRecorder final : public EngineObserver {
 public:
  void OnEvent(const EngineEvent& event) override;

  const std::vector<EngineEvent>& All() const { return events_; }
  // Forgets the events so far; the device list reported stays known.
  void Clear() { events_.clear(); }
  // The events of type E, in order.
  template <class E>
  std::vector<E> Of() const {
    std::vector<E> out;
    for (const auto& event : events_) {
      if (const E* e = std::get_if<E>(&event)) out.push_back(*e);
    }
    return out;
  }
  // Whether the record holds exactly one event of each of these types, in this order.
  template <class... E>
  bool Are() const {
    size_t i = 0;
    return events_.size() == sizeof...(E) && (std::holds_alternative<E>(events_[i++]) && ...);
  }
  // Runs react on each event as it arrives, once it is recorded.
  void OnAny(std::function<void(const EngineEvent&)> react) {
    reactions_.push_back(std::move(react));
  }
  // Forgets every reaction: they may hold what a finished test body owned.
  void StopReacting() { reactions_.clear(); }
  // Runs react on each event of type E as it arrives, once it is recorded.
  template <class E>
  void On(std::function<void(const E&)> react) {
    OnAny([react = std::move(react)](const EngineEvent& event) {
      if (const E* e = std::get_if<E>(&event)) react(*e);
    });
  }

  std::vector<DisplayMode> Modes() const;
  std::vector<std::string> Progress() const;
  std::vector<std::string> Titles() const;
  // The parallel run's reports, each on the row of its device.
  std::vector<events::UnitProgress> RowReports() const;
  // The position (from 1) of the device in the device list as last reported; 0 for none, -1
  // for a device not listed.
  int Position(const DevicePtr& device) const;
  // The devices the update run worked on, one after another, by position; 0 between devices.
  std::vector<int> CurrentUnits() const;
  // Events raised on another thread than the one that made the recorder; they are not recorded.
  int OffThread() const { return offThread_; }

 private:
  std::vector<EngineEvent> events_;
  std::vector<const clsQVDevice*> listed_;
  std::vector<std::function<void(const EngineEvent&)>> reactions_;
  std::thread::id home_ = std::this_thread::get_id();
  std::atomic<int> offThread_ = 0;
};

// The main window, doing what a window must for the engine: pressing OK at the error display.
class RecordingMainView final : public MainView {
 public:
  // slot points at the window while it exists.
  RecordingMainView(MainFormEvents& raised, RecordingMainView*& slot)
      : events(raised), slot_(slot) {
    slot_ = this;
  }
  ~RecordingMainView() override { slot_ = nullptr; }
  void Show() override {}
  void prop_DisplayMode(int32_t mode) override;
  int32_t prop_DisplayMode() const override { return mode_; }
  void prop_Title(const std::string&) override {}
  void prop_ProgressString(const std::string&) override {}
  void prop_NewVersionMessage(const std::string&) override {}
  void prop_Caption(const std::string&) override {}
  void UpdateCaption() override {}
  void A_SetErrorDisplayMessage(const std::string&, const std::string&) override {}
  void A_DeviceUpdateStatus(const std::string&, const std::string&, float) override {}
  void A_DeviceRowStatus(const DevicePtr&, const std::string&, const std::string&, float) override {
  }
  void A_LinkDevicesToDisplay(const std::vector<DeviceRow>&) override {}
  void A_UpdateUnitDisplay(const std::vector<DeviceRow>&) override {}
  void A_SelectDeviceForUpdate(const DevicePtr&) override {}
  void A_RemoveAllDevicesFromDisplay() override {}
  void A_StopAnimation() override {}

  MainFormEvents& events;
  bool pressOK = true;  // presses OK as soon as the error display shows

 private:
  int32_t mode_ = -1;
  RecordingMainView*& slot_;
};

struct RecordingDialogs {
  int errorLogShown = 0;
  int optionsShown = 0;
  int optionsHidden = 0;
  int managerShown = 0;
  int managerHidden = 0;
  std::vector<clsVersionDB*> managerLinks;
  int welcomeShown = 0;
  std::vector<std::string> unitInfoShown;  // serial numbers
  // The version selector: the list it was given; chooses position `choose` (0: cancel).
  std::vector<std::shared_ptr<clsFirmVersion>> offered;
  int32_t choose = 0;
  // The manual location dialog: raises LocateDeviceClick with these when shown.
  int32_t locateType = 0;
  std::string locatePort;
  int manualLocateHidden = 0;
  std::vector<std::pair<std::string, std::string>> newVersionLinks;
};

class RecordingViews final : public ViewFactory {
 public:
  explicit RecordingViews(RecordingDialogs& dialogs) : dialogs_(dialogs) {}
  std::unique_ptr<ErrorDisplayView> CreateErrorDisplay(ErrorLog& log) override;
  std::unique_ptr<UnitGraphicsView> CreateUnitGraphics() override;
  std::unique_ptr<MainView> CreateMainForm(MainFormEvents& events) override;
  std::unique_ptr<OptionsView> CreateOptionsForm(OptionsEvents& events) override;
  std::unique_ptr<DBManagerView> CreateDBManager(DBManagerEvents& events) override;
  std::unique_ptr<UnitInfoView> CreateUnitInfo() override;
  std::unique_ptr<VersionSelectView> CreateVersionSelect() override;
  std::unique_ptr<ManualLocateView> CreateManualLocate(ManualLocateEvents& events) override;
  std::unique_ptr<FirstTimeHelpView> CreateFirstTimeHelp(FirstTimeHelpEvents& events) override;
  std::unique_ptr<NewVersionInfoView> CreateNewVersionInfo(Desktop& desktop) override;

  RecordingMainView* main = nullptr;  // while the controller holds it
  // Set before the main window is created: how it answers the error display.
  bool pressOK = true;

 private:
  RecordingDialogs& dialogs_;
};

class RecordingDesktop final : public Desktop {
 public:
  OpenResult OpenDocument(const std::string& path) override {
    opened.push_back(path);
    return result;
  }
  OpenResult OpenUrl(const std::string& url) override {
    opened.push_back(url);
    return result;
  }
  OpenResult result = OpenResult::Success;
  std::vector<std::string> opened;
};

class ControllerBed : public AppFoldersTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Plugs an emulated unit in behind "COM" + n, or behind a converter with this serial number.
  sim::Instrument& AttachCom(int32_t n, sim::InstrumentConfig config);
  sim::Instrument& AttachUsb(const std::string& serial, sim::InstrumentConfig config);
  // A unit of the model with its own unit ID and serial number, carrying image 10.
  static sim::InstrumentConfig Unit(sim::Model model, int32_t number);
  // A healthy version folder ("14" or "14 Beta") in the database under root (default: the
  // per-user one).
  void AddVersion(int32_t deviceType, int32_t image, const std::string& release = "",
                  const std::string& finalization = "", std::string root = "");
  // What Create gives the controller, for tests that change a part of it first.
  ControllerEnvironment Environment(bool withViews = true);
  // Creates the controller (the start-up work runs) with or without windows.
  clsQVUpdate& Create(bool withViews = true);
  // Runs the teardown and releases the controller.
  void Release() { controller_.reset(); }
  RecordingMainView& Main() { return *views_.main; }
  // The status of the device at position 1..n.
  int32_t DeviceStatus(int32_t index) const;
  // The texts of the message boxes shown so far.
  std::vector<std::string> BoxTexts() const;
  std::vector<std::string> BoxTitles() const;

  VirtualClock clock_;
  ScriptedPrompts prompts_;
  AppState state_;
  std::vector<std::unique_ptr<sim::Instrument>> units_;  // outlive the ports they are behind
  sim::SimPortProvider ports_{clock_};
  sim::SimFtdi ftdi_{clock_};
  RecordingDialogs dialogs_;
  RecordingViews views_{dialogs_};
  ViewFactory* otherViews_ = nullptr;   // when set, Create hands the controller these windows
  UpgradeWorkers* workers_ = nullptr;   // when set, the controller's parallel run uses them
  HistoryRecorder* history_ = nullptr;  // when set, the controller tells it what it sees and does
  RecordingDesktop desktop_;
  EventRecorder recorded_;                                            // subscribed by Environment
  LogTime now_ = std::chrono::system_clock::from_time_t(1173103407);  // 5 Mar 2007, UTC
  std::unique_ptr<clsQVUpdate> controller_;
};

}  // namespace qv::test
