// The automation server: the update controller's public members on the D-Bus session bus
// (service com.veltrane.QVUpdate, object /QVUpdate, interface com.veltrane.QVUpdate1), in the
// controller's order and with its names. A member's result is the first out-argument; optional
// in-arguments are always passed. Ours in addition: Cancel(), the UpgradeProgress signal, the
// Busy error for a call that arrives while a long operation runs and the Declined error for an
// update whose interim-firmware question was answered No. Strings cross the bus in the
// program's code page (Latin-1) both ways, each in-string within a length cap.
#pragma once

#include <QDBusContext>
#include <QDBusServiceWatcher>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <string>

#include "automation_prompts.h"
#include "engine_events.h"
#include "server_lifetime.h"

namespace qv {

class clsQVUpdate;

inline constexpr const char* kAutomationService = "com.veltrane.QVUpdate";
inline constexpr const char* kAutomationPath = "/QVUpdate";
inline constexpr const char* kAutomationInterface = "com.veltrane.QVUpdate1";
inline constexpr const char* kBusyError = "com.veltrane.QVUpdate1.Error.Busy";
inline constexpr const char* kShutDownError = "com.veltrane.QVUpdate1.Error.ShutDown";
inline constexpr const char* kDeclinedError = "com.veltrane.QVUpdate1.Error.Declined";

// The longest string each in-argument may be, in characters; a longer one is refused with
// org.freedesktop.DBus.Error.InvalidArgs before anything runs.
inline constexpr qsizetype kMaxCOMSources = 4096;
inline constexpr qsizetype kMaxAllowedDevices = 1024;
inline constexpr qsizetype kMaxRootPath = 4096;
inline constexpr qsizetype kMaxSettings = 65536;

class AutomationServer final : public QObject, public EngineObserver, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "com.veltrane.QVUpdate1")

 public:
  // endProgram ends the program's event loop; it is called once the controller is torn down.
  // idleExitSeconds: how long the service stays after the last call once no caller is left on
  // the bus (0 = until ShutDown or the loss of the bus).
  explicit AutomationServer(std::function<void()> endProgram,
                            int64_t idleExitSeconds = kDefaultIdleExitSeconds);
  ~AutomationServer() override;

  // The server follows the controller it serves, which must have it among its observers: the
  // upgrade progress goes on to the clients.
  void OnEvent(const EngineEvent& event) override;
  // The message boxes to start with and to create the controller with: answered at once, and
  // kept in the controller's error log once the service has started.
  AutomationPrompts& Boxes() { return boxes_; }
  // Serves the controller on the session bus; false (with the reason on stderr) when the
  // service cannot be registered. Losing the bus ends the service as ShutDown does; so does the
  // end of its lifetime (server_lifetime.h).
  bool Start(clsQVUpdate& controller);

 public slots:
  void A_SearchForConnectedDevices(const QString& COMSources, const QString& AllowedDevices);
  bool A_RedirectVersionDatabase(const QString& RootPath, QString& ErrorMsg);
  void A_GetVersionDataBaseStats(int& NumHealthyVersions, int& NumBadVersions);
  QString prop_BackupDir();
  int prop_NumDevices();
  bool A_GetSelectedFirmwareSetupFileInfo(int Index, QString& SourcePath, QStringList& Files,
                                          QString& ErrorMsg);
  bool A_GetDeviceVersionInfo(int Index, int& ReleaseNum, QString& ReleaseType,
                              QString& VersionDisplay, QString& ErrorMsg);
  bool A_GetDeviceInfo(int Index, QString& DeviceType, QString& Serial, QString& UnitID,
                       QString& IDCode, bool& HasErrors, bool& IsUpToDate);
  bool prop_IsSelectedForUpgrade(int Index);
  // The write side of the indexed property.
  void Set_IsSelectedForUpgrade(int Index, bool value);
  bool A_GetDeviceErrorsAndWarnings(int Index, QStringList& Warnings, QStringList& Errors);
  bool A_SelectLatestFirmwareForDevice(int Index, bool ForceToLatest, bool AllowExperimental,
                                       int& SelectedReleaseNum, QString& SelectedReleaseType,
                                       QString& SelectedVersionStr, QString& ErrorMsg,
                                       bool& IsUnitVersion);
  int A_UpdateDevices(const QString& Settings, bool& Canceled);
  bool A_VerfyDeviceFirmware(int DeviceIdx, bool FullBinaryCompare, QString& ErrorMsg);
  void EXEVersion(int& Major, int& Minor, int& Revision);
  void ShutDown();
  // Stops a running search or update at its next check, as the window's Cancel button does.
  void Cancel();

 signals:
  // index: the device's position (1..n); percent 0 to 100.
  void UpgradeProgress(int index, const QString& title, const QString& operation, double percent);

 private slots:
  void BusLost();

 private:
  class Call;
  // The text of string argument name in the program's code page; false, with the call answered
  // by InvalidArgs, when it is longer than cap or holds a character the code page lacks.
  bool TakeString(const char* name, const QString& value, qsizetype cap, std::string& text);
  void ClientLeft(const QString& name);
  // Ends the service when its lifetime is over, or arms the timer for the moment it will be.
  void Reconsider();
  // Ends the service now, or after the call in hand, which is cancelled.
  void EndWhenIdle();
  void End();

  AutomationPrompts boxes_;
  std::function<void()> endProgram_;
  clsQVUpdate* controller_ = nullptr;
  QDBusServiceWatcher clients_;
  int64_t idleMs_;
  QElapsedTimer clock_;
  ServerLifetime lifetime_;
  QTimer idleTimer_;
  QString runningCaller_;  // the caller of the call in hand; empty when none runs
  bool serving_ = false;   // a call is in hand
  int updateRuns_ = 0;     // update runs that got under way (asked nothing, or were confirmed)
  bool endAfterCall_ = false;
};

}  // namespace qv
