// The controller with recording windows, on virtual time, with emulated units behind COM names
// and FTDI converters, and the program's folders in a temporary folder.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app_state.h"
#include "clock.h"
#include "controller.h"
#include "emulator.h"
#include "prompts.h"
#include "temp_dir.h"
#include "version_package.h"
#include "views.h"

namespace qv::test {

// Every call the controller makes on the main window, in order, as text.
class RecordingMainView final : public MainView {
 public:
  // slot points at the window while it exists.
  RecordingMainView(MainFormEvents& raised, RecordingMainView*& slot,
                    std::vector<std::string>& record)
      : events(raised), calls(record), slot_(slot) {
    slot_ = this;
  }
  ~RecordingMainView() override { slot_ = nullptr; }
  void Show() override { calls.push_back("Show"); }
  void prop_DisplayMode(int32_t mode) override;
  int32_t prop_DisplayMode() const override { return mode; }
  void prop_Title(const std::string& text) override { calls.push_back("Title " + text); }
  void prop_ProgressString(const std::string& text) override {
    calls.push_back("Progress " + text);
    if (onProgressLine) onProgressLine(text);
  }
  void prop_NewVersionMessage(const std::string& text) override {
    calls.push_back("NewVersion " + text);
  }
  void prop_Caption(const std::string& text) override { calls.push_back("Caption " + text); }
  void UpdateCaption() override { calls.push_back("UpdateCaption"); }
  void A_SetErrorDisplayMessage(const std::string& title, const std::string& message) override {
    calls.push_back("ErrorDisplay " + title + " | " + message);
  }
  void A_DeviceUpdateStatus(const std::string& title, const std::string& operation,
                            float percent) override;
  void A_DeviceRowStatus(const DevicePtr& device, const std::string& title,
                         const std::string& operation, float percent) override;
  void A_LinkDevicesToDisplay(const std::vector<DeviceRow>& rows) override;
  void A_UpdateUnitDisplay(const std::vector<DeviceRow>&) override {
    calls.push_back("UpdateUnitDisplay");
  }
  void A_SelectDeviceForUpdate(const DevicePtr& device) override;
  void A_RemoveAllDevicesFromDisplay() override;
  void A_StopAnimation() override { calls.push_back("StopAnimation"); }

  MainFormEvents& events;
  std::vector<std::string>& calls;  // outlives the window
  int32_t mode = -1;
  DeviceList linked;
  DevicePtr current;
  bool pressOK = true;  // presses OK as soon as the error display shows
  std::function<void(const std::string& title, float percent)> onProgress;
  std::function<void(const std::string& text)> onProgressLine;
  // The parallel run: each device's reports, with its position in the linked list (from 1).
  std::function<void(int position, const std::string& title)> onRowProgress;

 private:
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
  std::vector<std::string> mainCalls;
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
  // Creates the controller (the start-up work runs) with or without windows.
  clsQVUpdate& Create(bool withViews = true);
  // Runs the teardown and releases the controller.
  void Release() { controller_.reset(); }
  RecordingMainView& Main() { return *views_.main; }
  // The main window's calls beginning with prefix, in order (also after the teardown).
  std::vector<std::string> MainCalls(const std::string& prefix) const;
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
  LogTime now_ = std::chrono::system_clock::from_time_t(1173103407);  // 5 Mar 2007, UTC
  std::unique_ptr<clsQVUpdate> controller_;
};

}  // namespace qv::test
