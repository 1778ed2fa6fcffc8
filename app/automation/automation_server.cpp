/*
 * Serves the update controller's members to D-Bus clients and ends the program once nobody needs
 * it. A slot first checks any strings with TakeString, then opens a Call, which either refuses the
 * request or marks the server as serving, and turns the controller's results into Qt strings on
 * the way back. When a served Call closes, the service ends or works out afresh how long it may
 * stay. Start hands over the controller that the slots work on, and End takes it away again, after
 * which calls are refused. Engine events arriving during an update feed the progress signal and a
 * count of started runs.
 */
#include "automation_server.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QMetaObject>
#include <algorithm>
#include <climits>
#include <cstdio>

#include "controller.h"
#include "latin1_qstring.h"

namespace qv {

namespace {

QString Q(const std::string& text) {
  return ToQString(text);
}

QStringList QList(const std::vector<std::string>& lines) {
  QStringList list;
  for (const auto& line : lines) list << Q(line);
  return list;
}

}  // namespace

// One served call: refuses it while another runs (the long operations serve the event loop, so
// a call could otherwise nest inside one) or after the controller is gone, and keeps the
// service alive for its caller (server_lifetime.h).
class AutomationServer::Call {
 public:
  explicit Call(AutomationServer& server) : server_(server) {
    // A call from inside the process has no message to answer: it just gets a false guard when
    // refused, and it is not counted in lifetime_.
    if (!server_.calledFromDBus()) {
      ok_ = server_.controller_ != nullptr && !server_.controller_->Busy();
    } else if (!server_.controller_) {
      server_.sendErrorReply(kShutDownError, "The service is shutting down");
    } else if (server_.controller_->Busy()) {
      server_.sendErrorReply(kBusyError,
                             "Another call is in progress; try again when it has finished");
    } else {
      ok_ = true;
      // For an incoming message this is the sender's unique bus name, so one connection is one
      // caller however many calls it makes, and it is watched from its first call on.
      const QString caller = server_.message().service();
      std::string kept = caller.toStdString();
      if (!server_.lifetime_.IsCaller(kept)) {
        server_.clients_.addWatchedService(caller);
        // A caller that wants no answer may have left before the watch began, and then no
        // signal would ever tell of it.
        if (!server_.connection().interface()->isServiceRegistered(caller).value()) {
          server_.clients_.removeWatchedService(caller);
          // With an empty name the call itself is still counted but no caller is kept, so
          // afterwards only the idle period holds the service.
          kept.clear();
        }
      }
      server_.lifetime_.CallBegins(kept);
      // Lets ClientLeft tell whether the client that dropped off the bus is the one this operation
      // runs for.
      server_.runningCaller_ = caller;
      // There is no idle time to measure during a call; Reconsider arms the timer again from the
      // destructor.
      server_.idleTimer_.stop();
    }
    if (ok_) server_.serving_ = true;
  }
  ~Call() {
    // A refused call changed nothing. Going on here would clear the marks of the outer call it may
    // be nested in, and so let further calls into the running operation.
    if (!ok_) return;
    // This has to come before Reconsider, which returns at once while serving_ is set.
    server_.serving_ = false;
    if (server_.calledFromDBus()) {
      // The idle period counts from the end of the call, so a long update uses up none of it.
      server_.lifetime_.CallEnds(server_.clock_.elapsed());
      server_.runningCaller_.clear();
    }
    if (server_.endAfterCall_) {
      server_.End();
    } else {
      // After a ShutDown call controller_ is already null here, and Reconsider does nothing.
      server_.Reconsider();
    }
  }
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;
  explicit operator bool() const { return ok_; }
  // To be used only when the guard is true; a refused call may have no controller behind it.
  clsQVUpdate& controller() const { return *server_.controller_; }

 private:
  AutomationServer& server_;
  bool ok_ = false;
};

// The period is kept in milliseconds: 300 seconds become 300000. lifetime_ is built from idleMs_,
// so idleMs_ must stay declared before it. Its start time of 0 is provisional, as the clock is not
// running yet; Start puts in the real one.
AutomationServer::AutomationServer(std::function<void()> endProgram, int64_t idleExitSeconds)
    : endProgram_(std::move(endProgram)), idleMs_(idleExitSeconds * 1000), lifetime_(idleMs_, 0) {
  clients_.setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
  connect(&clients_, &QDBusServiceWatcher::serviceUnregistered, this,
          &AutomationServer::ClientLeft);
  // One shot is enough, because Reconsider starts it anew with whatever time is left.
  idleTimer_.setSingleShot(true);
  connect(&idleTimer_, &QTimer::timeout, this, &AutomationServer::Reconsider);
  clock_.start();
}

AutomationServer::~AutomationServer() = default;

// The order matters: the controller, the error log and the watcher's bus are in place before
// anything is registered, since clients may call as soon as they can find the service.
bool AutomationServer::Start(clsQVUpdate& controller) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    std::fprintf(stderr, "qvupdate: no D-Bus session bus: %s\n",
                 qPrintable(bus.lastError().message()));
    return false;
  }
  controller_ = &controller;
  boxes_.LogTo(&controller.Errors());
  clients_.setConnection(bus);
  // libdbus tells of a lost connection by this local signal; without a bus no client can reach
  // the service or end it.
  bus.connect(QString(), "/org/freedesktop/DBus/Local", "org.freedesktop.DBus.Local",
              "Disconnected", this, SLOT(BusLost()));
  // The object is registered before the name, so that whoever sees the name appear finds the
  // object behind it.
  if (!bus.registerObject(kAutomationPath, this,
                          QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals)) {
    std::fprintf(stderr, "qvupdate: cannot register %s: %s\n", kAutomationPath,
                 qPrintable(bus.lastError().message()));
    return false;
  }
  // This fails when another process already owns the name, so a session has one such service at a
  // time.
  if (!bus.registerService(kAutomationService)) {
    std::fprintf(stderr, "qvupdate: cannot own %s: %s\n", kAutomationService,
                 qPrintable(bus.lastError().message()));
    return false;
  }
  // The idle period runs from now until the first call.
  lifetime_ = ServerLifetime(idleMs_, clock_.elapsed());
  // Arms the timer for the first time, as no call has ended yet that would do it.
  Reconsider();
  return true;
}

// Runs before a Call is opened, so a bad string is refused as such even while the controller is
// busy. A value of exactly cap characters passes: a RootPath of 4096 is taken, one of 4097 is not.
// text is written only on success.
bool AutomationServer::TakeString(const char* name, const QString& value, qsizetype cap,
                                  std::string& text) {
  QString refusal;
  if (value.size() > cap) {
    refusal = QString("%1 is %2 characters long; at most %3 are accepted")
                  .arg(name)
                  .arg(value.size())
                  .arg(cap);
  } else if (!IsLatin1(value)) {
    refusal = QString(
                  "%1 holds a character outside Latin-1, the code page of the instruments "
                  "and their files")
                  .arg(name);
  }
  if (refusal.isEmpty()) {
    text = FromQString(value);
    return true;
  }
  if (calledFromDBus()) sendErrorReply(QDBusError::InvalidArgs, refusal);
  return false;
}

void AutomationServer::OnEvent(const EngineEvent& event) {
  if (const auto* mode = std::get_if<events::ModeChanged>(&event)) {
    // A_UpdateDevices compares this count before and after a run to see whether the run got under
    // way.
    if (mode->mode == DisplayUpdating) ++updateRuns_;
    return;
  }
  const auto* progress = std::get_if<events::UnitProgress>(&event);
  // The resets between devices come with no device in hand and are not progress.
  if (!progress || !progress->device || !controller_) return;
  // Clients know a device by its position, counted from 1, so the pointer is looked up in the
  // list: the device at i = 0 is reported as 1. A report for a device that is not in the list is
  // dropped.
  const DeviceList& devices = controller_->Devices();
  for (size_t i = 0; i < devices.size(); ++i) {
    if (devices[i] == progress->device) {
      emit UpgradeProgress(static_cast<int>(i + 1), Q(progress->title), Q(progress->operation),
                           progress->percent);
      return;
    }
  }
}

void AutomationServer::ClientLeft(const QString& name) {
  // A unique bus name is not given out again, so this watch has nothing more to report.
  clients_.removeWatchedService(name);
  lifetime_.ClientLeft(name.toStdString());
  // Nobody waits for the answer any more: the operation stops after the unit in hand.
  if (serving_ && name == runningCaller_ && controller_) controller_->BtnCancelClick();
  Reconsider();
}

// Called whenever something that holds the service may have changed, and by the timer itself. With
// a period of 300 seconds and the last call 120 seconds ago, the timer is set to 180000 ms; when
// it fires, the remaining time is 0 and the service ends. No value means that a caller is still
// connected or that there is no idle period, so the timer is stopped. While a call is in hand the
// decision is left to the Call destructor.
void AutomationServer::Reconsider() {
  if (!controller_ || serving_) return;
  const auto remaining = lifetime_.RemainingMs(clock_.elapsed());
  if (!remaining) {
    idleTimer_.stop();
  } else if (*remaining == 0) {
    End();
  } else {
    // A long period is waited for in steps that QTimer can hold.
    idleTimer_.start(static_cast<int>(std::min<int64_t>(*remaining, INT_MAX)));
  }
}

void AutomationServer::BusLost() {
  std::fprintf(stderr, "qvupdate: the connection to the D-Bus session bus was lost\n");
  EndWhenIdle();
}

// Ending under a running operation would take the controller away from it, so the operation is
// only asked to stop, and the Call destructor sees endAfterCall_ and calls End.
void AutomationServer::EndWhenIdle() {
  if (!controller_) return;
  if (serving_) {
    // The operation in hand stops at its next check; the service ends when it has returned.
    controller_->BtnCancelClick();
    endAfterCall_ = true;
    return;
  }
  End();
}

void AutomationServer::End() {
  // Makes a second call harmless: the teardown runs, and endProgram_ is queued, just once.
  if (!controller_) return;
  controller_->ShutDown();  // errors.txt written, devices released, windows closed
  // Done after ShutDown, so that a box raised during it still reaches the log, and before the
  // controller is let go, so that no pointer to its log is kept.
  boxes_.LogTo(nullptr);
  controller_ = nullptr;
  idleTimer_.stop();
  // With the name given up, a new instance can register it while this one winds down.
  QDBusConnection::sessionBus().unregisterService(kAutomationService);
  // After the current call's reply has gone out.
  QMetaObject::invokeMethod(
      this, [this] { endProgram_(); }, Qt::QueuedConnection);
}

// ---- the members ----

void AutomationServer::A_SearchForConnectedDevices(const QString& COMSources,
                                                   const QString& AllowedDevices) {
  std::string sources, allowed;
  // The second string is not looked at when the first is refused, so the client gets a single
  // error reply.
  if (!TakeString("COMSources", COMSources, kMaxCOMSources, sources) ||
      !TakeString("AllowedDevices", AllowedDevices, kMaxAllowedDevices, allowed)) {
    return;
  }
  // The guard lives until the end of the if statement, so the whole search runs under it.
  if (Call call{*this}) call.controller().A_SearchForConnectedDevices(sources, allowed);
}

bool AutomationServer::A_RedirectVersionDatabase(const QString& RootPath, QString& ErrorMsg) {
  std::string root;
  if (!TakeString("RootPath", RootPath, kMaxRootPath, root)) return false;
  Call call{*this};
  if (!call) return false;
  std::string error;
  const bool ok = call.controller().A_RedirectVersionDatabase(root, error);
  ErrorMsg = Q(error);
  return ok;
}

void AutomationServer::A_GetVersionDataBaseStats(int& NumHealthyVersions, int& NumBadVersions) {
  // Set ahead of the guard, so that both numbers are defined even when the call is refused.
  NumHealthyVersions = NumBadVersions = 0;
  if (Call call{*this})
    call.controller().A_GetVersionDataBaseStats(NumHealthyVersions, NumBadVersions);
}

QString AutomationServer::prop_BackupDir() {
  Call call{*this};
  // A refused bus client gets the error reply and not this empty string.
  return call ? Q(call.controller().prop_BackupDir()) : QString();
}

int AutomationServer::prop_NumDevices() {
  Call call{*this};
  return call ? call.controller().prop_NumDevices() : 0;
}

bool AutomationServer::A_GetSelectedFirmwareSetupFileInfo(int Index, QString& SourcePath,
                                                          QStringList& Files, QString& ErrorMsg) {
  Call call{*this};
  if (!call) return false;
  std::string source, error;
  std::vector<std::string> files;
  const bool ok = call.controller().A_GetSelectedFirmwareSetupFileInfo(Index, source, files, error);
  SourcePath = Q(source);
  Files = QList(files);
  ErrorMsg = Q(error);
  return ok;
}

bool AutomationServer::A_GetDeviceVersionInfo(int Index, int& ReleaseNum, QString& ReleaseType,
                                              QString& VersionDisplay, QString& ErrorMsg) {
  ReleaseNum = 0;
  Call call{*this};
  if (!call) return false;
  std::string type, display, error;
  const bool ok = call.controller().A_GetDeviceVersionInfo(Index, ReleaseNum, type, display, error);
  ReleaseType = Q(type);
  VersionDisplay = Q(display);
  ErrorMsg = Q(error);
  return ok;
}

bool AutomationServer::A_GetDeviceInfo(int Index, QString& DeviceType, QString& Serial,
                                       QString& UnitID, QString& IDCode, bool& HasErrors,
                                       bool& IsUpToDate) {
  HasErrors = IsUpToDate = false;
  Call call{*this};
  if (!call) return false;
  std::string type, serial, unitId, idCode;
  const bool ok = call.controller().A_GetDeviceInfo(Index, &type, &serial, &unitId, &idCode,
                                                    &HasErrors, &IsUpToDate);
  DeviceType = Q(type);
  Serial = Q(serial);
  UnitID = Q(unitId);
  IDCode = Q(idCode);
  return ok;
}

bool AutomationServer::prop_IsSelectedForUpgrade(int Index) {
  Call call{*this};
  // False stands for both "not selected" and "refused"; a bus client can tell them apart by the
  // error reply.
  return call && call.controller().prop_IsSelectedForUpgrade(Index);
}

void AutomationServer::Set_IsSelectedForUpgrade(int Index, bool value) {
  if (Call call{*this}) call.controller().prop_IsSelectedForUpgrade(Index, value);
}

bool AutomationServer::A_GetDeviceErrorsAndWarnings(int Index, QStringList& Warnings,
                                                    QStringList& Errors) {
  Call call{*this};
  if (!call) return false;
  std::vector<std::string> warnings, errors;
  const bool ok = call.controller().A_GetDeviceErrorsAndWarnings(Index, warnings, errors);
  Warnings = QList(warnings);
  Errors = QList(errors);
  return ok;
}

bool AutomationServer::A_SelectLatestFirmwareForDevice(int Index, bool ForceToLatest,
                                                       bool AllowExperimental,
                                                       int& SelectedReleaseNum,
                                                       QString& SelectedReleaseType,
                                                       QString& SelectedVersionStr,
                                                       QString& ErrorMsg, bool& IsUnitVersion) {
  SelectedReleaseNum = 0;
  IsUnitVersion = false;
  Call call{*this};
  if (!call) return false;
  clsQVUpdate::Selection selection;
  // The controller takes the selection before the two switches, while on the bus the switches come
  // first and the selection is spread over five out-arguments.
  const bool ok = call.controller().A_SelectLatestFirmwareForDevice(
      Index, &selection, ForceToLatest, AllowExperimental);
  SelectedReleaseNum = selection.SelectedReleaseNum;
  SelectedReleaseType = Q(selection.SelectedReleaseType);
  SelectedVersionStr = Q(selection.SelectedVersionStr);
  ErrorMsg = Q(selection.ErrorMsg);
  IsUnitVersion = selection.IsUnitVersion;
  return ok;
}

int AutomationServer::A_UpdateDevices(const QString& Settings, bool& Canceled) {
  Canceled = false;
  std::string settings;
  if (!TakeString("Settings", Settings, kMaxSettings, settings)) return 0;
  Call call{*this};
  if (!call) return 0;
  // A No left over from an earlier call must not be taken for an answer given in this run.
  boxes_.ForgetDeclined();
  // OnEvent raises updateRuns_ during the call below. If it was 2 and is still 2 afterwards, the
  // run never started, and a declined question explains why; if it is 3, the result counts even
  // though a later box was declined.
  const int runsBefore = updateRuns_;
  const int updated = call.controller().A_UpdateDevices(settings, &Canceled);
  // A question answered No before the run got under way declined the whole run; the client
  // must not take that for "nothing to do".
  if (updateRuns_ == runsBefore && !boxes_.LastDeclined().empty() && calledFromDBus()) {
    sendErrorReply(kDeclinedError,
                   "Declined, no unit was touched: " + Q(boxes_.LastDeclined()) +
                       " (answered No). To confirm interim or experimental firmware, pass "
                       "the line \"ConfirmExperimental\" in Settings.");
  }
  // Once an error reply has been sent, Qt D-Bus ignores the return value and the out-arguments.
  return updated;
}

bool AutomationServer::A_VerfyDeviceFirmware(int DeviceIdx, bool FullBinaryCompare,
                                             QString& ErrorMsg) {
  Call call{*this};
  if (!call) return false;
  std::string error;
  // The controller takes the error text before the compare switch, the reverse of the order on the
  // bus.
  const bool ok = call.controller().A_VerfyDeviceFirmware(DeviceIdx, error, FullBinaryCompare);
  ErrorMsg = Q(error);
  return ok;
}

void AutomationServer::EXEVersion(int& Major, int& Minor, int& Revision) {
  Major = Minor = Revision = 0;
  if (Call call{*this}) call.controller().EXEVersion(Major, Minor, Revision);
}

void AutomationServer::ShutDown() {
  // ShutDown goes through the guard like the other members, so it is refused as busy while an
  // operation runs. The guard is still open during End, which is why End only queues the end of
  // the program.
  if (Call call{*this}) End();
}

// No Call is opened here, so a Cancel neither restarts the idle period nor makes its sender a
// caller that keeps the service alive.
void AutomationServer::Cancel() {
  // Never refused as busy: it is meant for the time an operation runs.
  if (controller_) controller_->BtnCancelClick();
}

}  // namespace qv
