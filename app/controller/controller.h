// clsQVUpdate, the update controller: owns the device list, the windows and the version
// database, handles every window event and runs the long operations (device search, firmware
// selection, update run, installation import).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app_state.h"
#include "clock.h"
#include "engine_events.h"
#include "error_log.h"
#include "history_recorder.h"
#include "main_view_observer.h"
#include "prompts.h"
#include "qv_device.h"
#include "serial_port.h"
#include "signed_files.h"
#include "thread_prompts.h"
#include "upgrade_workers.h"
#include "views.h"
#include "web_download.h"

namespace qv {

class FtdiApi;
class clsVersionDB;

// What the controller works with. Every pointer but ftdi, views and desktop must be set and
// outlive the controller.
struct ControllerEnvironment {
  AppState* state = nullptr;
  Prompts* prompts = nullptr;  // message boxes; also the devices' questions during an upgrade
  Clock* clock = nullptr;      // pauses and waits; serving it serves the windows' events
  SerialPortProvider* serialPorts = nullptr;  // the ports behind "COM" + n
  FtdiApi* ftdi = nullptr;                    // the USB converters; none: no USB search
  ViewFactory* views = nullptr;               // none: no windows at all
  Desktop* desktop = nullptr;                 // none: opening the help document fails
  HttpClient* http = nullptr;                 // none: every web transfer fails
  // The threads of the parallel update run; none: every run is one device after the other. The
  // workers wait on the clock too, so it must serve each thread's own events (the real clock).
  UpgradeWorkers* workers = nullptr;
  std::function<LogTime()> now;        // the time of error instances; default: now
  HistoryRecorder* history = nullptr;  // told of every unit identified and update attempt
  // Told of everything the engine does, after the main window, in this order.
  std::vector<EngineObserver*> observers;
  // Called when the user confirms leaving the program: the host ends its event loop, then
  // releases the controller and calls EndProgram (never from inside the controller's call).
  std::function<void()> endProgram;
};

// An environment of the parts every host has; the optional ones (desktop, http, now, endProgram
// and the like) are set on the result.
inline ControllerEnvironment MakeControllerEnvironment(AppState& state, Prompts& prompts,
                                                       Clock& clock,
                                                       SerialPortProvider& serialPorts,
                                                       FtdiApi* ftdi, ViewFactory* views) {
  ControllerEnvironment env;
  env.state = &state;
  env.prompts = &prompts;
  env.clock = &clock;
  env.serialPorts = &serialPorts;
  env.ftdi = ftdi;
  env.views = views;
  return env;
}

class clsQVUpdate final : public MainFormEvents,
                          public OptionsEvents,
                          public DBManagerEvents,
                          public ManualLocateEvents,
                          public FirstTimeHelpEvents,
                          public UpgradeController {
 public:
  // Creates the windows and runs the start-up work (database, installation data, automatic web
  // check, search and update as the settings say).
  explicit clsQVUpdate(ControllerEnvironment env);
  ~clsQVUpdate() override;
  clsQVUpdate(const clsQVUpdate&) = delete;
  clsQVUpdate& operator=(const clsQVUpdate&) = delete;

  // ---- the automation interface, in its order ----
  void A_SearchForConnectedDevices(const std::string& COMSources = "",
                                   const std::string& AllowedDevices = "");
  bool A_RedirectVersionDatabase(const std::string& RootPath, std::string& ErrorMsg);
  void A_GetVersionDataBaseStats(int32_t& NumHealthyVersions, int32_t& NumBadVersions);
  std::string prop_BackupDir() const;
  int32_t prop_NumDevices() const { return static_cast<int32_t>(mDevices.size()); }
  bool A_GetSelectedFirmwareSetupFileInfo(int32_t Index, std::string& SourcePath,
                                          std::vector<std::string>& Files, std::string& ErrorMsg);
  bool A_GetDeviceVersionInfo(int32_t Index, int32_t& ReleaseNum, std::string& ReleaseType,
                              std::string& VersionDisplay, std::string& ErrorMsg);
  bool A_GetDeviceInfo(int32_t Index, std::string* DeviceType = nullptr,
                       std::string* Serial = nullptr, std::string* UnitID = nullptr,
                       std::string* IDCode = nullptr, bool* HasErrors = nullptr,
                       bool* IsUpToDate = nullptr);
  bool prop_IsSelectedForUpgrade(int32_t Index) const;
  void prop_IsSelectedForUpgrade(int32_t Index, bool value);
  bool A_GetDeviceErrorsAndWarnings(int32_t Index, std::vector<std::string>& Warnings,
                                    std::vector<std::string>& Errors);
  struct Selection {
    int32_t SelectedReleaseNum = 0;
    std::string SelectedReleaseType;
    std::string SelectedVersionStr;
    std::string ErrorMsg;
    bool IsUnitVersion = false;
  };
  bool A_SelectLatestFirmwareForDevice(int32_t Index, Selection* out = nullptr,
                                       bool ForceToLatest = false, bool AllowExperimental = false);
  // Settings holding the line "UpdateInParallel" runs the devices at the same time, as the
  // setting of that name does.
  int32_t A_UpdateDevices(const std::string& Settings = "", bool* Canceled = nullptr);
  bool A_VerfyDeviceFirmware(int32_t DeviceIdx, std::string& ErrorMsg,
                             bool FullBinaryCompare = false);
  void EXEVersion(int32_t& Major, int32_t& Minor, int32_t& Revision) const;
  void ShutDown();

  // ---- used by the devices during an upgrade ----
  bool A_ReportUpgradeProgress(const std::string& Title, const std::string& Operation,
                               float PercentComplete) override;

  // ---- window events ----
  void BtnCancelClick() override;
  void BtnCheckWebClick() override;
  void BtnUpdateUnitsClick() override;
  void BtnLocalUnitsClick() override;
  void BtnOptionsClick() override;
  void BtnOKClick() override;
  void BtnExitClick(bool& cancel) override;
  void BtnMoreDetailsClick() override;
  void GetNewerVersionClick() override;
  void BtnUnitInfoClick(const DevicePtr& unit) override;
  void BntSelectFirmwareClick(const DevicePtr& unit) override;
  void BtnSelectForUpdateClick(const DevicePtr& unit) override;
  void BtnManualDeviceLocateClick() override;
  void BtnHelpClick() override;  // main window and welcome dialog
  void BtnShowErrorLogClick() override;
  void BtnManageDBClick() override;
  void HelpClick() override;
  void RedirectRequest(const std::string& rootPath) override;
  void LocateDeviceClick(int32_t deviceType, const std::string& comType) override;

  // ---- for the program, the command line and the tests ----
  EngineActivity Activity() const { return activity_; }
  bool Busy() const { return activity_ != EngineActivity::Idle; }
  bool IsShuttingDown() const override { return activity_ == EngineActivity::ShuttingDown; }
  const DeviceList& Devices() const { return mDevices; }
  // The port name a device was found on ("COM3", "USB-SN140001", "COM 3"); "" for none.
  std::string DevicePort(const clsQVDevice* device) const;
  ErrorLog& Errors() { return mErrorLog; }
  clsVersionDB& VersionDB() { return *mVersionDB; }
  MainView* MainForm() { return mMainForm ? &mMainForm->Window() : nullptr; }
  // The paths of a newer release of this program found by the web check.
  const std::string& NewVersionInfoURL() const { return mNewVersionInfoURL; }
  const std::string& NewVersionDownloadURL() const { return mNewVersionDownloadURL; }
  // The newest release of the program versions.txt offered, as major.minor.revision ("" when
  // none is newer).
  const std::string& NewVersionText() const { return mNewVersionText; }
  // Why each downloaded archive of the last web check could not be imported, by queue entry;
  // an entry done and not listed was imported.
  const std::map<int32_t, std::string>& WebImportFailures() const { return mWebImportFailures; }

  // The web check, and its reading of versions.txt: the archive paths to fetch; true when a
  // newer release of this program is offered.
  void CheckWebForUpdates();
  bool ParseVersionsList(const std::string& text, std::vector<std::string>& paths);
  frm_WebDownload& WebDownload() { return *mWebDownload; }

  // Ports and allowed types of a search as the search reads them (exposed for the command line).
  static std::vector<std::string> PortNames(const std::string& COMSources, bool& searchUsb);
  static std::vector<int32_t> AllowedTypes(const std::string& AllowedDevices);
  // The notice about the QV-3310 and QV-4480 units met on USB.
  static std::string UsbOnlyNotice(const std::vector<std::string>& serials, int32_t count3310,
                                   int32_t count4480);

 private:
  void Create();
  // The start-up steps: the database (with its redirect question, the installation data and
  // the health warnings), then the web check, search and update the settings ask for.
  void LoadVersionDatabase();
  void RunAutomaticSteps();
  void TearDown();
  void WaitForOK(const std::string& title, const std::string& text);
  void OpenHelpFile();
  void SelectFirmwareForAllDevices();
  void PortAppData();
  void ImportPendingArchives();
  void OnFirmwareDelete(const std::shared_ptr<clsFirmVersion>& firmware);
  // The web check's steps. Each shows its own failures; FetchVersionsList gives the list's text,
  // false when the check ends there (cancelled or failed).
  bool WaitForDownloads(bool cancelable);
  void WebCheckFailed(const std::string& domain, const std::string& problem);
  bool FetchVersionsList(const std::string& domain, const TrustedKeys& keys, std::string& list);
  // Returns how many archives arrived whole.
  int32_t DownloadArchives(const std::string& domain, const TrustedKeys& keys,
                           const std::vector<std::string>& paths);
  // Returns how many were installed and how many not.
  std::pair<int32_t, int32_t> InstallArchives(const TrustedKeys& keys, int32_t downloaded);
  // An error instance with its messages, selected; returns its reference number.
  int32_t LogError(const std::string& title, const std::vector<std::string>& messages);

  // The update run's steps: each selected device upgraded in list order, or all at once.
  int32_t UpgradeInSequence(const DeviceList& devices, const std::string& settings);
  int32_t UpgradeInParallel(const DeviceList& devices, const std::string& settings);
  // The progress display cleared, then the device the run works on (null: none).
  void SelectUnit(const DevicePtr& device);
  // Logs the problems of a device's upgrade (and of its channel, when the parallel run could not
  // hand it over) and takes the device out of the selection.
  void FinishUpgrade(const DevicePtr& device, const std::string& channelError = "");
  // Tell the update history (when there is one); its trouble goes to the error log.
  void HistoryAttemptStarted(const DevicePtr& device);
  void HistoryAttemptFinished(const DevicePtr& device, const std::vector<std::string>& warnings,
                              const std::vector<std::string>& errors);
  void HistoryUnitSeen(const DevicePtr& device);

  // Search steps. The ports of a search: the COM ports asked for and the converters of the units
  // that update over USB; the units that cannot are named in a notice.
  std::vector<std::string> PortsToSearch(const std::string& COMSources);
  void AppendFoundDevice(int32_t deviceType, std::shared_ptr<cls_QVComGeneric> com);
  void FinishSearch();
  // Lets go of every device (each says goodbye to its unit, a pause of its own): all at once on
  // the workers when the program has them, else one after another.
  void ReleaseDevices();
  std::shared_ptr<cls_QVComGeneric> NewChannel();

  // Marks the engine busy with one operation for its lifetime; false when another one runs.
  class BusyWith {
   public:
    BusyWith(clsQVUpdate& engine, EngineActivity activity)
        : engine_(engine), began_(engine.activity_ == EngineActivity::Idle) {
      if (began_) engine_.activity_ = activity;
    }
    ~BusyWith() {
      if (began_ && engine_.activity_ != EngineActivity::ShuttingDown) {
        engine_.activity_ = EngineActivity::Idle;
      }
    }
    BusyWith(const BusyWith&) = delete;
    BusyWith& operator=(const BusyWith&) = delete;
    explicit operator bool() const { return began_; }

   private:
    clsQVUpdate& engine_;
    bool began_;
  };
  // A_SelectLatestFirmwareForDevice without the busy check, for the search's own use.
  bool SelectLatestFirmware(int32_t Index, Selection* out, bool ForceToLatest,
                            bool AllowExperimental);

  // Tells the main window, then every observer.
  void Emit(const EngineEvent& event);
  // The device list as the views show it, read now.
  std::vector<DeviceRow> Rows() const;
  void ShowMode(qv::DisplayMode mode);
  void Progress(const std::string& text);
  void Title(const std::string& text);
  void UpdateUnitDisplay();
  DevicePtr DeviceAt(int32_t index) const;

  ControllerEnvironment env_;
  AppState& state_;
  Prompts& prompts_;
  Clock& clock_;

  DeviceList mDevices;
  std::map<const clsQVDevice*, std::string> mDevicePorts;
  std::map<const clsQVDevice*, std::shared_ptr<cls_QVComGeneric>> mDeviceChannels;
  ControllerThreadPrompts mDevicePrompts;
  ErrorLog mErrorLog;
  std::unique_ptr<ErrorDisplayView> mErrorDisplay;
  std::unique_ptr<UnitGraphicsView> mUnitGraphics;
  std::unique_ptr<MainViewObserver> mMainForm;
  std::unique_ptr<OptionsView> mOptionsForm;
  std::unique_ptr<clsVersionDB> mVersionDB;
  std::unique_ptr<DBManagerView> mDBManager;
  std::unique_ptr<frm_WebDownload> mWebDownload;
  std::unique_ptr<ManualLocateView> mManualLocate;
  std::unique_ptr<FirstTimeHelpView> mfrmFirstTimeHelp;
  bool mOKClicked = false;
  // Read by the workers of the parallel run at their progress reports.
  std::atomic<bool> mCancelClicked = false;
  std::string mNewVersionInfoURL;
  std::string mNewVersionDownloadURL;
  std::string mNewVersionText;
  std::map<int32_t, std::string> mWebImportFailures;
  EngineActivity activity_ = EngineActivity::Idle;
  qv::DisplayMode mode_ = DisplayInitialising;
  DevicePtr currentUnit_;  // the device the update run works on, one after another
  bool tornDown_ = false;
  bool exitConfirmed_ = false;
};

// The program's start up to the controller: command line, settings, folders, then the
// controller (not in automation mode, where the client creates it). Null when no controller
// was created.
std::unique_ptr<clsQVUpdate> Main(const std::vector<std::string>& args, bool automationMode,
                                  ControllerEnvironment env);
// Releases the controller (its teardown writes errors.txt and closes the windows), then saves
// the settings unless in automation mode.
void EndProgram(std::unique_ptr<clsQVUpdate>& controller, const AppState& state);

}  // namespace qv
