/*
 * Runs a private dbus-daemon for a test and collects what the sanitizers report. The constructor
 * writes the bus configuration, prepares the environment that activated services inherit, then
 * starts the daemon and waits for its first output. Connections opened through the object are
 * remembered by name, so the destructor can drop them before it stops the daemon. The sanitizer
 * log prefix ties the constructor to SanitizerReports, which finds the files by that prefix in the
 * same folder.
 */
#include "private_bus.h"

#include <signal.h>

#include <QProcessEnvironment>
#include <QThread>
#include <cerrno>
#include <filesystem>
#include <fstream>

#include "temp_dir.h"

namespace qv::test {

namespace {

// Bounds service activation and both waits in the constructor, so a daemon that never answers can
// hold a test for up to twice this long.
constexpr int kStartLimitMs = 300000;
// The slash joins the prefix to the folder; SanitizerReports skips it to compare bare file names.
constexpr const char* kSanitizerLog = "/sanitizer";

}  // namespace

PrivateBus::PrivateBus(const std::string& folder, const std::string& serviceDir,
                       const std::map<std::string, std::string>& env) {
  const std::string socket = folder + "/bus";
  address_ = "unix:path=" + socket;
  const std::string config = folder + "/bus.conf";
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // daemon reads it.
  std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
                           "Configuration 1.0//EN\"\n"
                           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                           "<busconfig><type>session</type>"
                        << "<listen>" << address_ << "</listen>"
                        << "<servicedir>" << serviceDir
                        << "</servicedir>"
                        // A sanitized server on a loaded machine may start slowly.
                        << "<limit name=\"service_start_timeout\">" << kStartLimitMs << "</limit>"
                        << "<policy context=\"default\"><allow send_destination=\"*\"/>"
                           "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>"
                           "</busconfig>\n";
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Activated services must find this bus and never a display.
  environment.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(address_));
  environment.remove("DISPLAY");
  environment.remove("WAYLAND_DISPLAY");
  environment.remove("QT_QPA_PLATFORM");
  // Options already set are kept: "a=1" becomes "a=1:log_path=<folder>/sanitizer".
  for (const char* options : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
    const QString before = environment.value(options);
    environment.insert(options, (before.isEmpty() ? "" : before + ":") +
                                    "log_path=" + QString::fromStdString(folder) + kSanitizerLog);
  }
  // Applied last, so the caller's values win; an ASAN_OPTIONS given here replaces the log_path set
  // above.
  for (const auto& [name, value] : env) {
    environment.insert(QString::fromStdString(name), QString::fromStdString(value));
  }
  daemon_.setProcessEnvironment(environment);
  // Only stderr is forwarded; stdout stays readable here for the wait on the printed address.
  daemon_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  daemon_.start("dbus-daemon", {"--nofork", "--nopidfile", "--print-address=1",
                                "--config-file=" + QString::fromStdString(config)});
  // The address is printed once the daemon listens.
  if (daemon_.waitForStarted(kStartLimitMs)) daemon_.waitForReadyRead(kStartLimitMs);
}

PrivateBus::~PrivateBus() {
  for (const auto& name : names_) QDBusConnection::disconnectFromBus(name);
  if (daemon_.state() != QProcess::NotRunning) {
    daemon_.terminate();
    if (!daemon_.waitForFinished(10000)) {
      daemon_.kill();
      daemon_.waitForFinished();
    }
  }
}

// Qt keeps connection names process-wide, so a name already in use yields the existing connection.
QDBusConnection PrivateBus::connect(const QString& name) {
  names_ << name;
  return QDBusConnection::connectToBus(QString::fromStdString(address_), name);
}

// Files are joined in directory order, which is unspecified, and a folder that doesn't exist
// throws.
std::string SanitizerReports(const std::string& folder) {
  std::string reports;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with(kSanitizerLog + 1)) {
      reports += ReadFile(entry.path().string());
    }
  }
  return reports;
}

// Signal 0 only probes the pid. A child that has ended but isn't yet reaped still counts as
// running. A timeoutMs of 0 still probes once.
bool WaitForExit(int pid, int timeoutMs) {
  for (int waited = 0; waited <= timeoutMs; waited += 20) {
    if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
    QThread::msleep(20);
  }
  return false;
}

}  // namespace qv::test
