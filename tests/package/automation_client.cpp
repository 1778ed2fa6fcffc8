// A script's view of the installed qvupdate: starts it by its bus name, searches the ports
// given, prints one line per device of its list and shuts it down. The server ends when its
// last caller leaves, so one connection makes every call.
// Usage: automation_client PORTS  (prints "device N TYPE SERIAL UNITID", exit 0 on success)
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <cstdio>

namespace {

constexpr int kLongCallMs = 180000;  // a search identifies every unit it finds

bool Failed(const QDBusMessage& reply, const char* member) {
  if (reply.type() == QDBusMessage::ReplyMessage) return false;
  std::fprintf(stderr, "%s: %s %s\n", member, qPrintable(reply.errorName()),
               qPrintable(reply.errorMessage()));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: automation_client PORTS\n");
    return 2;
  }
  QDBusConnection bus = QDBusConnection::sessionBus();
  const QString service = QStringLiteral("com.veltrane.QVUpdate");
  const QDBusReply<void> started = bus.interface()->startService(service);
  if (!started.isValid()) {
    std::fprintf(stderr, "start: %s\n", qPrintable(started.error().message()));
    return 1;
  }
  QDBusInterface qv(service, QStringLiteral("/QVUpdate"), QStringLiteral("com.veltrane.QVUpdate1"),
                    bus);
  qv.setTimeout(kLongCallMs);
  if (Failed(qv.call(QStringLiteral("A_SearchForConnectedDevices"), QString::fromLocal8Bit(argv[1]),
                     QString()),
             "A_SearchForConnectedDevices")) {
    return 1;
  }
  const QDBusMessage count = qv.call(QStringLiteral("prop_NumDevices"));
  if (Failed(count, "prop_NumDevices")) return 1;
  const int devices = count.arguments().value(0).toInt();
  for (int i = 1; i <= devices; ++i) {
    const QDBusMessage info = qv.call(QStringLiteral("A_GetDeviceInfo"), i);
    if (Failed(info, "A_GetDeviceInfo")) return 1;
    const QVariantList a = info.arguments();
    std::printf("device %d %s %s %s\n", i, qPrintable(a.value(1).toString()),
                qPrintable(a.value(2).toString()), qPrintable(a.value(3).toString()));
  }
  return Failed(qv.call(QStringLiteral("ShutDown")), "ShutDown") ? 1 : 0;
}
