// The windows as the update controller sees them. The controller reaches every window only
// through these interfaces; the Qt widgets implement them, and so do the command line's console
// views and the tests' recording fakes. Every event a window raises is a plain call on an events
// interface that the controller implements and hands to the window when it is created.
//
// Conventions: a window that does not exist is a null pointer (the factory may return null for
// any window it does not offer; the controller then skips it). Destroying a window object unloads
// and releases it. Devices and versions are shared with the controller; a window must drop its
// references when A_RemoveAllDevicesFromDisplay or its own unload asks it to.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "device_rows.h"
#include "error_log.h"

namespace qv {

class clsQVDevice;
class clsFirmVersion;
class clsVersionDB;

// The main window's display modes.
enum DisplayMode : int32_t {
  DisplayInitialising = 0,
  DisplayCheckingWeb = 1,
  DisplaySearching = 2,
  DisplayDeviceList = 3,
  DisplayUpdating = 4,
  DisplayError = 5,
};

// ---- frmMain -------------------------------------------------------------------------------

// What the main window raises, in the order the window declares them.
class MainFormEvents {
 public:
  virtual ~MainFormEvents() = default;
  virtual void BtnCancelClick() = 0;
  virtual void BtnCheckWebClick() = 0;
  virtual void BtnUpdateUnitsClick() = 0;
  virtual void BtnLocalUnitsClick() = 0;
  virtual void BtnOptionsClick() = 0;
  virtual void BtnOKClick() = 0;
  // The Exit button (cancel false on entry) or a close request of the window while the Exit
  // slot is visible and enabled. The controller sets cancel to true to keep the program running;
  // left false, the window goes on closing and the program ends (see ProgramHost).
  virtual void BtnExitClick(bool& cancel) = 0;
  virtual void BtnMoreDetailsClick() = 0;
  virtual void GetNewerVersionClick() = 0;
  // The product picture of the row's group is not used by the controller, so it is not passed.
  virtual void BtnUnitInfoClick(const DevicePtr& unit) = 0;
  virtual void BntSelectFirmwareClick(const DevicePtr& unit) = 0;
  virtual void BtnSelectForUpdateClick(const DevicePtr& unit) = 0;
  virtual void BtnManualDeviceLocateClick() = 0;
  virtual void BtnHelpClick() = 0;
  // True once the program has begun to end; the window then lets itself be closed in any mode.
  virtual bool IsShuttingDown() const = 0;
};

class MainView {
 public:
  virtual ~MainView() = default;
  // Shows the window (not modal).
  virtual void Show() = 0;
  virtual void prop_DisplayMode(int32_t mode) = 0;
  virtual int32_t prop_DisplayMode() const = 0;
  virtual void prop_Title(const std::string& text) = 0;
  virtual void prop_ProgressString(const std::string& text) = 0;
  virtual void prop_NewVersionMessage(const std::string& text) = 0;
  // The window's caption; UpdateCaption restores the normal one.
  virtual void prop_Caption(const std::string& text) = 0;
  virtual void UpdateCaption() = 0;
  virtual void A_SetErrorDisplayMessage(const std::string& title, const std::string& message) = 0;
  virtual void A_DeviceUpdateStatus(const std::string& title, const std::string& operation,
                                    float percent) = 0;
  // The parallel update run: the progress of one of the devices upgraded at the same time, on
  // its own row. The device is being upgraded on another thread meanwhile: only its identity
  // may be used here, never its properties.
  virtual void A_DeviceRowStatus(const DevicePtr& device, const std::string& title,
                                 const std::string& operation, float percent) = 0;
  // The rows are snapshots read on the engine's thread: the window never reads a device itself.
  virtual void A_LinkDevicesToDisplay(const std::vector<DeviceRow>& rows) = 0;
  virtual void A_UpdateUnitDisplay(const std::vector<DeviceRow>& rows) = 0;
  // nullptr: no current device.
  virtual void A_SelectDeviceForUpdate(const DevicePtr& device) = 0;
  virtual void A_RemoveAllDevicesFromDisplay() = 0;
  virtual void A_StopAnimation() = 0;
};

// ---- frmErrorDisplay -----------------------------------------------------------------------

// The error log window: shows the controller's ErrorLog, which it receives at creation; it
// follows the log through ErrorLog::Changed and selects through ErrorLog::SelectPosition.
// Closing it by the user only hides it.
class ErrorDisplayView {
 public:
  virtual ~ErrorDisplayView() = default;
  virtual void Show() = 0;  // not modal
  virtual void Hide() = 0;
};

// ---- frmUnitGraphics -----------------------------------------------------------------------

// The hidden product-picture store; the controller only decides its lifetime.
class UnitGraphicsView {
 public:
  virtual ~UnitGraphicsView() = default;
};

// ---- frmOptions ----------------------------------------------------------------------------

class OptionsEvents {
 public:
  virtual ~OptionsEvents() = default;
  virtual void BtnShowErrorLogClick() = 0;
  virtual void BtnManageDBClick() = 0;
};

// Edits the settings of TheAppState() directly.
class OptionsView {
 public:
  virtual ~OptionsView() = default;
  virtual void Show() = 0;  // not modal
  virtual void Hide() = 0;
};

// ---- frmVersionDBMngr ----------------------------------------------------------------------

class DBManagerEvents {
 public:
  virtual ~DBManagerEvents() = default;
  virtual void HelpClick() = 0;
  virtual void RedirectRequest(const std::string& rootPath) = 0;
};

class DBManagerView {
 public:
  virtual ~DBManagerView() = default;
  // nullptr unlinks (empties the details pane).
  virtual void A_LinkToDataBase(clsVersionDB* database) = 0;
  virtual void Show() = 0;  // not modal
  virtual void Hide() = 0;
};

// ---- dialogs shown modal over the main window ----------------------------------------------

class UnitInfoView {
 public:
  virtual ~UnitInfoView() = default;
  virtual void A_LoadUnitInformation(const DevicePtr& unit) = 0;
  virtual void ShowModal() = 0;
};

// The firmware version selector. On OK it gives the device the chosen version itself
// (ASetFirmwareForUpgrade with false, then propSelectedForUpdate true); Cancel changes nothing.
class VersionSelectView {
 public:
  virtual ~VersionSelectView() = default;
  // Positions 1..n are versions[0..n-1]; a null entry is an empty position.
  virtual void A_LoadUnitAndFirmwareDetails(
      const DevicePtr& unit, const std::vector<std::shared_ptr<clsFirmVersion>>& versions) = 0;
  virtual void ShowModal() = 0;
};

class ManualLocateEvents {
 public:
  virtual ~ManualLocateEvents() = default;
  // deviceType 1..3 (list position + 1); comType "COM " + n.
  virtual void LocateDeviceClick(int32_t deviceType, const std::string& comType) = 0;
};

class ManualLocateView {
 public:
  virtual ~ManualLocateView() = default;
  virtual void ShowModal() = 0;
  // Ends the modal display (the controller hides it as the location begins).
  virtual void Hide() = 0;
};

class FirstTimeHelpEvents {
 public:
  virtual ~FirstTimeHelpEvents() = default;
  virtual void BtnHelpClick() = 0;
};

class FirstTimeHelpView {
 public:
  virtual ~FirstTimeHelpView() = default;
  virtual void ShowModal() = 0;
};

// frmNewVersionInfo: a link whose path passes IsSafeWebPath, on a domain WebDomainProblem accepts,
// opens WebUrl(WebUpdateDomain, path) (web_address.h) through the Desktop it was created with;
// any other path disables it.
class NewVersionInfoView {
 public:
  virtual ~NewVersionInfoView() = default;
  virtual void A_LoadInformation(const std::string& infoURL, const std::string& downloadURL) = 0;
  virtual void ShowModal() = 0;
};

// ---- desktop services ----------------------------------------------------------------------

enum class OpenResult { Success, NotFound, AccessDenied, NoAssociation, OtherFailure };

// Opens documents and web links with the desktop's default handler.
class Desktop {
 public:
  virtual ~Desktop() = default;
  virtual OpenResult OpenDocument(const std::string& path) = 0;
  virtual OpenResult OpenUrl(const std::string& url) = 0;
};

// ---- creation ------------------------------------------------------------------------------

// Creates the windows when the controller asks for them. Any member may return nullptr for a
// window the program does not have.
class ViewFactory {
 public:
  virtual ~ViewFactory() = default;
  virtual std::unique_ptr<ErrorDisplayView> CreateErrorDisplay(ErrorLog& log) = 0;
  virtual std::unique_ptr<UnitGraphicsView> CreateUnitGraphics() = 0;
  virtual std::unique_ptr<MainView> CreateMainForm(MainFormEvents& events) = 0;
  virtual std::unique_ptr<OptionsView> CreateOptionsForm(OptionsEvents& events) = 0;
  virtual std::unique_ptr<DBManagerView> CreateDBManager(DBManagerEvents& events) = 0;
  virtual std::unique_ptr<UnitInfoView> CreateUnitInfo() = 0;
  virtual std::unique_ptr<VersionSelectView> CreateVersionSelect() = 0;
  virtual std::unique_ptr<ManualLocateView> CreateManualLocate(ManualLocateEvents& events) = 0;
  virtual std::unique_ptr<FirstTimeHelpView> CreateFirstTimeHelp(FirstTimeHelpEvents& events) = 0;
  virtual std::unique_ptr<NewVersionInfoView> CreateNewVersionInfo(Desktop& desktop) = 0;
};

}  // namespace qv
