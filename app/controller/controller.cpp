/*
 * Runs the program's engine between the devices, the firmware database, the web download and the
 * windows. Construction performs the whole start-up: it creates the windows and the database,
 * loads the firmware versions and, outside automation mode, runs the configured automatic steps.
 * Window clicks arrive as method calls, and results go out as events to the main window and the
 * registered observers. Waiting is done by serving the event loop, so clicks can arrive while an
 * operation runs; many handlers therefore test Busy() first. TearDown takes everything apart in a
 * fixed order and runs once.
 */
#include "controller.h"

#include <fstream>

#include "app_folders.h"
#include "device_types.h"
#include "firm_version.h"
#include "startup.h"
#include "text.h"
#include "unit_info.h"
#include "version_db.h"
#include "version_number.h"

namespace qv {

namespace {

// How long WaitForOK serves the event loop between looks at the OK flag.
constexpr uint32_t kOKWaitSliceMs = 1000;

}  // namespace

// The references are bound to what env_ points at, so env_ must be initialised before them, and
// state, prompts and clock must not be null. These objects have to outlive the controller, whose
// destructor still uses them.
clsQVUpdate::clsQVUpdate(ControllerEnvironment env)
    : env_(std::move(env)),
      state_(*env_.state),
      prompts_(*env_.prompts),
      clock_(*env_.clock),
      mDevicePrompts(prompts_, env_.workers) {
  // A caller may supply its own time source; the system clock is the default.
  if (!env_.now) env_.now = [] { return std::chrono::system_clock::now(); };
  // Shows windows and may ask questions, so the views already call into this object before its
  // constructor returns.
  Create();
}

clsQVUpdate::~clsQVUpdate() {
  // Does nothing if ShutDown() has already run.
  TearDown();
}

void clsQVUpdate::Create() {
  activity_ = EngineActivity::Starting;
  mDevices.clear();
  ViewFactory* views = env_.views;
  // Without a view factory the engine runs with no windows, which is why the window members are
  // tested before each use.
  if (views) {
    mErrorDisplay = views->CreateErrorDisplay(mErrorLog);
    mUnitGraphics = views->CreateUnitGraphics();
    if (auto window = views->CreateMainForm(*this)) {
      mMainForm = std::make_unique<MainViewObserver>(std::move(window));
    }
    mOptionsForm = views->CreateOptionsForm(*this);
  }
  mVersionDB = std::make_unique<clsVersionDB>();
  // Connected before the first load so that no change is missed. The manager is tested at call
  // time because it is created after this line and destroyed before the database.
  mVersionDB->DatabaseChanged.Add([this] {
    if (mDBManager) mDBManager->A_LinkToDataBase(mVersionDB.get());
  });
  mVersionDB->OnFirmwareDelete.Add([this](const auto& firmware) { OnFirmwareDelete(firmware); });
  if (views) mDBManager = views->CreateDBManager(*this);
  mWebDownload = std::make_unique<frm_WebDownload>(env_.http);
  mWebDownload->DownloadStatus = [this](int32_t file, int32_t total) {
    Progress("Downloading " + std::to_string(file) + " of " + std::to_string(total));
  };
  mWebDownload->DownloadComplete = [this] { Progress("Download Complete"); };

  ShowMode(DisplayInitialising);
  Progress("Loading Firmware Versions...");
  if (mMainForm) mMainForm->Window().Show();
  LoadVersionDatabase();
  // The help dialog is modal, so start-up continues only after it is closed; it appears only when
  // the program version has changed.
  if (state_.AppVersionChanged && !state_.AutomationMode && views) {
    mfrmFirstTimeHelp = views->CreateFirstTimeHelp(*this);
    if (mfrmFirstTimeHelp) mfrmFirstTimeHelp->ShowModal();
    mfrmFirstTimeHelp.reset();
  }
  // The automatic steps call the same operations as the window's buttons, so the engine leaves the
  // Starting state before they run.
  activity_ = EngineActivity::Idle;
  if (!state_.AutomationMode) RunAutomaticSteps();
  ShowMode(DisplayDeviceList);
}

// Chooses the folder, loads it, imports pending archives and only then counts, so that the health
// check includes what the import brought in. A failed load is reported, but start-up goes on.
void clsQVUpdate::LoadVersionDatabase() {
  std::string root = GetAppFolder(AppFolderVersions);
  // Automation mode cannot ask, so there the override is ignored and the default folder is used.
  if (!state_.VersionDBOverride.empty() && !state_.AutomationMode) {
    const std::string question =
        "WARNING: The version database is being re-directed to " + state_.VersionDBOverride +
        "! Do you want to continue? " + "\r\n" +
        "Answer 'Yes' to continue loading this database, click 'No' to continue with the "
        "default path";
    if (prompts_.MsgBox(question, MsgButtons::YesNo, MsgIcon::Question,
                        "Version Database Redirect Confirmation") == MsgAnswer::Yes) {
      root = state_.VersionDBOverride;
    }
  }
  // Must come before the load, which then sees whatever was carried over.
  if (state_.AppVersionChanged && !state_.PortedAppData) PortAppData();

  std::string error;
  if (!mVersionDB->A_LoadDatabase(root, error)) {
    prompts_.MsgBox("Error loading firmware version database: " + error, MsgButtons::OK,
                    MsgIcon::Error, "Error loading firmware version database");
  }
  ImportPendingArchives();

  if (!state_.AutomationMode) {
    int32_t unhealthy = 0;
    // The healthy count is the return value and the corrupted count comes back through the
    // argument.
    const int32_t healthy = mVersionDB->A_GetNumHealthyVersions(unhealthy);
    // Corrupted versions take precedence: 0 healthy and 3 corrupted gives only the corruption
    // message. The hint to download appears only when both counts come to nothing.
    if (unhealthy > 0) {
      const std::string u = std::to_string(unhealthy);
      prompts_.MsgBox(u +
                          " corrupted firmware versions were detected when loading the database "
                          "from disk" +
                          "\r\n" +
                          "You may run the 'Firmware Database Manager' from the Options window to "
                          "determine the nature of the error and possibly delete this version",
                      MsgButtons::OK, MsgIcon::Warning, "Corrupted Firmware Database");
      // The returned number identifies the new log entry, to which the detail line is then added.
      const int32_t ref =
          mErrorLog.A_InsertErrorInstance(u + " Corrupted Firmware Versions Detected", env_.now());
      mErrorLog.A_AddErrorToInstance(ref, "Detected " + u + " corrupted firmware versions and " +
                                              std::to_string(healthy) +
                                              " uncorrupted firmware versions when loading " +
                                              "database from path " + mVersionDB->propRootPath());
    } else if (healthy <= 0) {
      prompts_.MsgBox(
          std::string("Warning: No valid firmware versions were detected when loading the "
                      "database from disk") +
              "\r\n" +
              "You should click 'Get Updates' on the main window to automatically download the "
              "latest software",
          MsgButtons::OK, MsgIcon::Warning, "No Firmware Versions Found");
    }
  }
  // Linked even after a failed load, so the manager still shows the current database object.
  if (mDBManager) mDBManager->A_LinkToDataBase(mVersionDB.get());
}

// The order matters: new firmware is fetched first, then devices are searched for, and only
// devices already found can be updated.
void clsQVUpdate::RunAutomaticSteps() {
  // 0 checks without asking, 1 asks first and other values skip the web check.
  if (state_.AutoWebUpdate == 0) {
    CheckWebForUpdates();
  } else if (state_.AutoWebUpdate == 1) {
    Progress("Checking for Web Updates");
    if (prompts_.MsgBox("Do you want to contact the Veltrane Instruments website to check for "
                        "newer software versions?",
                        MsgButtons::YesNo, MsgIcon::Question,
                        "Confirm Checking Web for Updates") == MsgAnswer::Yes) {
      CheckWebForUpdates();
    }
  }
  // The empty arguments are the same as those behind the button for local units.
  if (state_.AutoLocateDevices) A_SearchForConnectedDevices("", "");
  if (state_.AutoUpdate) A_UpdateDevices("", nullptr);
}

void clsQVUpdate::ShutDown() {
  TearDown();
}

void clsQVUpdate::TearDown() {
  if (tornDown_) return;
  // Set before anything else, because the message box and the events below can lead back here
  // while the work is half done.
  tornDown_ = true;
  activity_ = EngineActivity::ShuttingDown;
  ShowMode(DisplayInitialising);
  Progress("Shutting down...");

  // The log is written first, while the prompts and the main window still exist. A run without
  // errors leaves an errors.txt from an earlier run untouched.
  if (mErrorLog.prop_NumErrors() > 0) {
    const std::string path = GetAppFolder(AppFolderErrorLog) + "/errors.txt";
    // Binary mode keeps the line ends exactly as the text has them, and trunc replaces the
    // previous contents.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    const std::string text = ErrorsFileText(mErrorLog);
    // The close belongs to the test because buffered data may reach the disk only then; a full
    // disk can show up there first. The message naming the file appears only if all three steps
    // worked.
    const bool written = file && file.write(text.data(), std::streamsize(text.size())) &&
                         (file.close(), !file.fail());
    if (written && !state_.AutomationMode) {
      prompts_.MsgBox(
          "One or more errors were detected during program execution and have been written to " +
              path,
          MsgButtons::OK, MsgIcon::Information, "");
    }
  }
  mErrorDisplay.reset();

  // Observers are told to drop the current unit and the rows before the devices behind them are
  // released.
  Emit(events::CurrentUnitChanged{nullptr});
  Emit(events::DevicesCleared{});
  // Clears the firmware selections so that the devices let go of their versions before the
  // database is emptied.
  for (auto& device : mDevices) device->ASetFirmwareForUpgrade(nullptr, false);
  ReleaseDevices();
  mManualLocate.reset();
  // The manager is unlinked and destroyed before the database is cleared; a change signalled by
  // the clearing then finds no manager to relink.
  if (mDBManager) mDBManager->A_LinkToDataBase(nullptr);
  mDBManager.reset();
  if (mVersionDB) mVersionDB->A_ClearDatabase();
  mVersionDB.reset();
  mOptionsForm.reset();
  mUnitGraphics.reset();
  mWebDownload.reset();
  // The main window goes last, so it can show the events sent during the shutdown.
  mMainForm.reset();
}

// Shows an error and returns only after OK is pressed. Events are served meanwhile, so other
// handlers can run during the wait.
void clsQVUpdate::WaitForOK(const std::string& title, const std::string& text) {
  Emit(events::ErrorShown{title, text});
  // Without a main window nobody could ever press OK.
  if (!mMainForm) return;
  // Cleared before the wait, so that an OK pressed earlier does not end it at once.
  mOKClicked = false;
  ShowMode(DisplayError);
  while (!mOKClicked) clock_.serveFor(kOKWaitSliceMs, [this] { return mOKClicked; });
}

void clsQVUpdate::OpenHelpFile() {
  const std::string path = GetAppFolder(AppFolderHelp) + "/QV Update Help.pdf";
  // Without a desktop service the call counts as a general failure, so the user still gets a
  // message.
  const OpenResult result =
      env_.desktop ? env_.desktop->OpenDocument(path) : OpenResult::OtherFailure;
  switch (result) {
    case OpenResult::Success:
      return;
    case OpenResult::NotFound:
      prompts_.MsgBox("The file " + path + " could not be found!", MsgButtons::OK, MsgIcon::Error,
                      "Help File Not Found");
      return;
    case OpenResult::AccessDenied:
      prompts_.MsgBox("Access is denied to the file " + path, MsgButtons::OK, MsgIcon::Error,
                      "Access Denied");
      return;
    case OpenResult::NoAssociation:
      prompts_.MsgBox("The file " + path +
                          " is not associated with an application. Please install a PDF "
                          "viewer and try again!",
                      MsgButtons::OK, MsgIcon::Error, "Error opening PDF File");
      return;
    case OpenResult::OtherFailure:
      prompts_.MsgBox("An error occured while openting the file " + path +
                          " Please ensure a PDF viewer is properly installed and try again!",
                      MsgButtons::OK, MsgIcon::Error, "Error opening PDF File");
      return;
  }
}

// Stores one entry with the title and a line per message, and selects it so that it is the current
// one in the log. The returned number identifies the entry.
int32_t clsQVUpdate::LogError(const std::string& title, const std::vector<std::string>& messages) {
  const int32_t ref = mErrorLog.A_InsertErrorInstance(title, env_.now());
  for (const auto& m : messages) mErrorLog.A_AddErrorToInstance(ref, m);
  mErrorLog.A_SelectErrorInstance(ref);
  return ref;
}

void clsQVUpdate::OnFirmwareDelete(const std::shared_ptr<clsFirmVersion>& firmware) {
  bool changed = false;
  for (auto& device : mDevices) {
    // Compares the selected object itself, not version numbers. The null test matters: a null
    // firmware would otherwise match each device that has nothing selected.
    if (firmware && device->AGetSelectedFirmware() == firmware) {
      device->ASetFirmwareForUpgrade(nullptr, false);
      device->propSelectedForUpdate(false);
      changed = true;
    }
  }
  // The rows are rebuilt once after the loop, and only if a selection was really dropped.
  if (changed) UpdateUnitDisplay();
}

// ---- public members ----

bool clsQVUpdate::A_RedirectVersionDatabase(const std::string& RootPath, std::string& ErrorMsg) {
  // The versions of the devices' selections must stay while an operation uses them.
  if (Busy()) {
    ErrorMsg = kBusyMessage;
    return false;
  }
  return mVersionDB->A_LoadDatabase(RootPath, ErrorMsg);
}

void clsQVUpdate::A_GetVersionDataBaseStats(int32_t& NumHealthyVersions, int32_t& NumBadVersions) {
  // One count is the return value and the other is written through the same argument, so a single
  // call fills both.
  NumHealthyVersions = mVersionDB->A_GetNumHealthyVersions(NumBadVersions);
}

std::string clsQVUpdate::prop_BackupDir() const {
  return GetAppFolder(AppFolderBackup);
}

// Numbers are one-based as in the public interface: 1 gives mDevices[0], while 0 and anything
// above the device count give null. The methods that take an index rely on this check.
DevicePtr clsQVUpdate::DeviceAt(int32_t index) const {
  if (index < 1 || index > prop_NumDevices()) return nullptr;
  return mDevices[static_cast<size_t>(index - 1)];
}

bool clsQVUpdate::A_GetSelectedFirmwareSetupFileInfo(int32_t Index, std::string& SourcePath,
                                                     std::vector<std::string>& Files,
                                                     std::string& ErrorMsg) {
  Files.clear();
  const DevicePtr device = DeviceAt(Index);
  if (!device) {
    ErrorMsg = "Index out of bounds";
    return false;
  }
  const auto version = device->AGetSelectedFirmware();
  if (!version) {
    ErrorMsg = "No Firmware selected for this device";
    return false;
  }
  SourcePath = version->prop_Path();
  // Setup files are numbered from 1 as well, so the last index equals the count.
  for (int32_t i = 1; i <= version->prop_NumSetupFiles(); ++i) {
    int32_t size = 0;
    clsFirmVersion::FileTime date{};
    const std::string name = version->A_GetSetupFileInfo(i, size, date);
    // A file "a.bin" of 2048 bytes becomes "a.bin | 2048 | " followed by its date.
    Files.push_back(name + " | " + std::to_string(size) + " | " + LogDateText(date));
  }
  return true;
}

bool clsQVUpdate::A_GetDeviceVersionInfo(int32_t Index, int32_t& ReleaseNum,
                                         std::string& ReleaseType, std::string& VersionDisplay,
                                         std::string& ErrorMsg) {
  const DevicePtr device = DeviceAt(Index);
  if (!device) {
    ErrorMsg = "Index out of bounds";
    return false;
  }
  ReleaseNum = device->propCurrentImageNumber(ReleaseType, VersionDisplay);
  return true;
}

bool clsQVUpdate::A_GetDeviceInfo(int32_t Index, std::string* DeviceType, std::string* Serial,
                                  std::string* UnitID, std::string* IDCode, bool* HasErrors,
                                  bool* IsUpToDate) {
  const DevicePtr device = DeviceAt(Index);
  if (!device) return false;
  std::string message;
  // Read once, so that both flags below describe the same moment. Both can be false, for instance
  // while the device is updating, but they cannot both be true.
  const int32_t status = device->propDeviceStatus(message);
  // The output pointers are optional; a null one is skipped.
  if (Serial) *Serial = device->propSerialNumber();
  if (UnitID) *UnitID = device->propUnitID();
  if (DeviceType) *DeviceType = DeviceTypeName(device->propDeviceType());
  if (IDCode) *IDCode = device->propDeviceIDCode();
  if (HasErrors) *HasErrors = status == kStatusErrors;
  if (IsUpToDate) *IsUpToDate = status == kStatusUpToDate;
  return true;
}

bool clsQVUpdate::prop_IsSelectedForUpgrade(int32_t Index) const {
  const DevicePtr device = DeviceAt(Index);
  return device && device->propSelectedForUpdate();
}

void clsQVUpdate::prop_IsSelectedForUpgrade(int32_t Index, bool value) {
  // While an operation runs the change is dropped silently, so the set of devices being updated
  // stays fixed.
  if (Busy()) return;
  if (const DevicePtr device = DeviceAt(Index)) device->propSelectedForUpdate(value);
}

bool clsQVUpdate::A_GetDeviceErrorsAndWarnings(int32_t Index, std::vector<std::string>& Warnings,
                                               std::vector<std::string>& Errors) {
  // Cleared before the index check, so a bad index leaves empty lists rather than old contents.
  Warnings.clear();
  Errors.clear();
  const DevicePtr device = DeviceAt(Index);
  if (!device) return false;
  device->AGetWarningsAndErrors(Warnings, Errors);
  return true;
}

void clsQVUpdate::EXEVersion(int32_t& Major, int32_t& Minor, int32_t& Revision) const {
  VersionNumber v;
  ParseVersion(ProgramVersionString(), v);
  Major = v.Major;
  Minor = v.Minor;
  Revision = v.Revision;
}

bool clsQVUpdate::A_ReportUpgradeProgress(const std::string& Title, const std::string& Operation,
                                          float PercentComplete) {
  Emit(events::UnitProgress{currentUnit_, Title, Operation, PercentComplete, false});
  // True tells the running operation that Cancel was pressed; the operation has to stop by itself,
  // as nothing is interrupted here.
  return mCancelClicked;
}

// ---- window events ----

void clsQVUpdate::BtnHelpClick() {
  OpenHelpFile();
}

void clsQVUpdate::HelpClick() {
  OpenHelpFile();
}

void clsQVUpdate::BtnOKClick() {
  // Only raises the flag; the loop in WaitForOK sees it and returns.
  mOKClicked = true;
}

void clsQVUpdate::BtnCancelClick() {
  // Only raises the flag, which the running operation learns from the result of
  // A_ReportUpgradeProgress.
  mCancelClicked = true;
}

void clsQVUpdate::BtnMoreDetailsClick() {
  if (mErrorDisplay) mErrorDisplay->Show();
}

void clsQVUpdate::BtnOptionsClick() {
  if (mOptionsForm) mOptionsForm->Show();
}

void clsQVUpdate::BtnLocalUnitsClick() {
  A_SearchForConnectedDevices("", "");
}

void clsQVUpdate::BtnCheckWebClick() {
  if (Busy()) return;
  CheckWebForUpdates();
  // Returns the window to the device list, as Create does after its own check.
  ShowMode(DisplayDeviceList);
}

void clsQVUpdate::BtnExitClick(bool& cancel) {
  // Ending the program closes its windows, which asks here again: the answer stands.
  if (exitConfirmed_) return;
  if (prompts_.MsgBox("Are you sure you want to quit?", MsgButtons::YesNo, MsgIcon::Question,
                      "Confirm Program Exit") == MsgAnswer::Yes) {
    // Must be set before endProgram runs, since closing the windows calls this handler again from
    // inside that call.
    exitConfirmed_ = true;
    if (env_.endProgram) env_.endProgram();
  } else {
    // Tells the closing window to stay open. The argument is not touched when the user agrees.
    cancel = true;
  }
}

void clsQVUpdate::BtnUnitInfoClick(const DevicePtr& unit) {
  if (!env_.views || !unit) return;
  auto info = env_.views->CreateUnitInfo();
  if (!info) return;
  info->A_LoadUnitInformation(unit);
  info->ShowModal();
}

void clsQVUpdate::BtnManualDeviceLocateClick() {
  if (!env_.views || Busy()) return;
  mManualLocate = env_.views->CreateManualLocate(*this);
  if (mManualLocate) mManualLocate->ShowModal();
  // The dialog lives only while it is shown. As a member it can also be released by TearDown.
  mManualLocate.reset();
}

void clsQVUpdate::BtnUpdateUnitsClick() {
  if (Busy()) return;
  bool any = false;
  // One selected device is enough; selected devices are not checked further here.
  for (const auto& device : mDevices) any = any || device->propSelectedForUpdate();
  if (!any) {
    prompts_.MsgBox("Please select at least one device to update", MsgButtons::OK,
                    MsgIcon::Information, "No devices selected");
    return;
  }
  A_UpdateDevices("", nullptr);
}

void clsQVUpdate::GetNewerVersionClick() {
  // One address is enough for the dialog; only when both are missing is the user sent to the
  // default site.
  if (mNewVersionInfoURL.empty() && mNewVersionDownloadURL.empty()) {
    prompts_.MsgBox(std::string("This application has been unable to extract the proper URL for "
                                "the new software. Please visit ") +
                        kDefaultWebUpdateDomain + "!",
                    MsgButtons::OK, MsgIcon::Error, "Error with download URL");
    return;
  }
  if (env_.views && env_.desktop) {
    if (auto dialog = env_.views->CreateNewVersionInfo(*env_.desktop)) {
      dialog->A_LoadInformation(mNewVersionInfoURL, mNewVersionDownloadURL);
      dialog->ShowModal();
    }
  }
  // An empty text clears the notice about the new version, whether or not a dialog could be shown.
  Emit(events::NewVersionMessage{""});
}

void clsQVUpdate::BtnSelectForUpdateClick(const DevicePtr& unit) {
  if (!unit || Busy()) return;
  std::string message;
  // The click's meaning depends on the state: units without firmware, up to date or already
  // updated go to the firmware choice, and failed or unsupported ones get an explanation. The
  // states not listed switch the selection on or off.
  switch (unit->propDeviceStatus(message)) {
    case kStatusNoFirmware:
    case kStatusUpToDate:
    case kStatusUpdated:
      BntSelectFirmwareClick(unit);
      break;
    case kStatusUpdating:
      // Leaves without refreshing the rows, since a unit being updated is not changed by the
      // click.
      return;
    case kStatusErrors:
      prompts_.MsgBox(
          "One or more errors have occured which prevents this unit from being "
          "updated!",
          MsgButtons::OK, MsgIcon::Error, "");
      break;
    case kStatusNotSupported:
      prompts_.MsgBox(
          "This device is not supported by this application and thus cannot be "
          "updated!",
          MsgButtons::OK, MsgIcon::Error, "");
      break;
    default:
      unit->propSelectedForUpdate(!unit->propSelectedForUpdate());
      break;
  }
  UpdateUnitDisplay();
}

void clsQVUpdate::BtnShowErrorLogClick() {
  if (mErrorDisplay) mErrorDisplay->Show();
  if (mOptionsForm) mOptionsForm->Hide();
}

void clsQVUpdate::BtnManageDBClick() {
  if (mDBManager) mDBManager->Show();
  if (mOptionsForm) mOptionsForm->Hide();
}

void clsQVUpdate::RedirectRequest(const std::string& rootPath) {
  std::string error;
  // A refusal because the engine is busy arrives here as an error text too, so the user sees the
  // reason.
  if (!A_RedirectVersionDatabase(rootPath, error)) {
    prompts_.MsgBox("Error re-directing root directory! " + error, MsgButtons::OK, MsgIcon::Error,
                    "");
  }
}

// ---- display helpers ----

void clsQVUpdate::Emit(const EngineEvent& event) {
  // Delivery is immediate: the main window first, then the observers in their listed order, all
  // before Emit returns. Before the window exists and after it is gone, only the observers receive
  // events. They must outlive the controller, because TearDown still sends some.
  if (mMainForm) mMainForm->OnEvent(event);
  for (EngineObserver* observer : env_.observers) observer->OnEvent(event);
}

// Builds a fresh copy of the table in device order, so receivers hold no reference to the list
// itself.
std::vector<DeviceRow> clsQVUpdate::Rows() const {
  std::vector<DeviceRow> rows;
  rows.reserve(mDevices.size());
  for (const auto& device : mDevices)
    rows.push_back(MakeDeviceRow(device, DevicePort(device.get())));
  return rows;
}

void clsQVUpdate::ShowMode(qv::DisplayMode mode) {
  // Stored before the event goes out, so a receiver that asks for the mode gets the new one.
  mode_ = mode;
  Emit(events::ModeChanged{mode});
}

void clsQVUpdate::Progress(const std::string& text) {
  Emit(events::ProgressChanged{text});
}

void clsQVUpdate::Title(const std::string& text) {
  Emit(events::TitleChanged{text});
}

void clsQVUpdate::UpdateUnitDisplay() {
  // Sends the complete table each time rather than single changes, so callers need not say what
  // changed.
  Emit(events::RowsChanged{Rows()});
}

// ---- program start and end ----

std::unique_ptr<clsQVUpdate> Main(const std::vector<std::string>& args, bool automationMode,
                                  ControllerEnvironment env) {
  // The other Main overload handles the arguments first and can fill in the state. If it returns
  // false, or the run is in automation mode, no controller is created and the caller gets null.
  if (!Main(*env.state, args, automationMode, *env.prompts)) return nullptr;
  if (env.state->AutomationMode) return nullptr;
  // By the time this returns, the whole start-up has run, including its dialogs and automatic
  // steps.
  return std::make_unique<clsQVUpdate>(std::move(env));
}

void EndProgram(std::unique_ptr<clsQVUpdate>& controller, const AppState& state) {
  // The controller goes first, because its teardown still reads the state that the second call is
  // given.
  controller.reset();
  EndProgram(state);
}

}  // namespace qv
