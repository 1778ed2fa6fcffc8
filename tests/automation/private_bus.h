// A private D-Bus session bus for one test: a dbus-daemon that activates services from a given
// folder and hands them the given environment. Stopped when the object goes. The services'
// sanitizer reports go to files in the bus's folder, where a test would not otherwise see them.
#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <map>
#include <string>

namespace qv::test {

class PrivateBus {
 public:
  PrivateBus(const std::string& folder, const std::string& serviceDir,
             const std::map<std::string, std::string>& env);
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  const std::string& address() const { return address_; }
  bool running() const { return daemon_.state() == QProcess::Running; }
  // A client connection of its own, named name.
  QDBusConnection connect(const QString& name);

 private:
  std::string address_;
  QProcess daemon_;
  QStringList names_;
};

// The sanitizer reports of the services started by the bus of that folder ("" for none).
std::string SanitizerReports(const std::string& folder);

// Waits (at most timeoutMs) until process pid has ended.
bool WaitForExit(int pid, int timeoutMs);

}  // namespace qv::test
