// A private D-Bus session bus for one test: a dbus-daemon that activates services from a given
// folder and hands them the given environment. Stopped when the object goes.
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

// Waits (at most timeoutMs) until process pid has ended.
bool WaitForExit(int pid, int timeoutMs);

}  // namespace qv::test
