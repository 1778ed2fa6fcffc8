// The automation server: the update controller's public members on the D-Bus session bus
// (service com.veltrane.QVUpdate, object /QVUpdate, interface com.veltrane.QVUpdate1), in the
// controller's order and with its names. A member's result is the first out-argument; optional
// in-arguments are always passed. Ours in addition: Cancel(), the UpgradeProgress signal and the
// Busy error for a call that arrives while a long operation runs.
#pragma once

#include <QDBusContext>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

#include "automation_prompts.h"
#include "progress_views.h"

namespace qv {

class clsQVUpdate;

inline constexpr const char* kAutomationService = "com.veltrane.QVUpdate";
inline constexpr const char* kAutomationPath = "/QVUpdate";
inline constexpr const char* kAutomationInterface = "com.veltrane.QVUpdate1";
inline constexpr const char* kBusyError = "com.veltrane.QVUpdate1.Error.Busy";
inline constexpr const char* kShutDownError = "com.veltrane.QVUpdate1.Error.ShutDown";

class AutomationServer final : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "com.veltrane.QVUpdate1")

 public:
  // endProgram ends the program's event loop; it is called once the controller is torn down.
  AutomationServer(ViewFactory& windows, std::function<void()> endProgram);
  ~AutomationServer() override;

  // The windows to create the controller with: they report the upgrade progress to the server.
  ViewFactory& Views() { return views_; }
  // The message boxes to start with and to create the controller with: answered at once, and
  // kept in the controller's error log once the service has started.
  AutomationPrompts& Boxes() { return boxes_; }
  // Serves the controller on the session bus; false (with the reason on stderr) when the
  // service cannot be registered. Losing the bus ends the service as ShutDown does.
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
  void OnProgress(const DevicePtr& device, const std::string& title, const std::string& operation,
                  float percent);
  void ClientLeft(const QString& name);
  // Ends the service now, or after the call in hand, which is cancelled.
  void EndWhenIdle();
  void End();

  ProgressViews views_;
  AutomationPrompts boxes_;
  std::function<void()> endProgram_;
  clsQVUpdate* controller_ = nullptr;
  QDBusServiceWatcher clients_;
  QSet<QString> callers_;
  bool busy_ = false;
  bool endAfterCall_ = false;
};

}  // namespace qv
