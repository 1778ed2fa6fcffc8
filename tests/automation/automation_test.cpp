// qvupdate --automation as its clients meet it: activated by name on a private session bus,
// driven through Qt DBus and gdbus against qvsim units on pseudo-terminals.
#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "private_bus.h"
#include "run_program.h"
#include "sim_bed.h"
#include "version_number.h"
#include "version_package.h"

namespace qv::test {
namespace {

constexpr const char* kService = "com.veltrane.QVUpdate";
constexpr const char* kPath = "/QVUpdate";
constexpr const char* kInterface = "com.veltrane.QVUpdate1";
// How long a call or the end of the server may take at most, on a loaded machine under the
// sanitizers; the waits end as soon as what they wait for has happened.
constexpr int kLongCallMs = 300000;
constexpr const char* kLongCallS = "300";
constexpr const char* kGdbus = "/usr/bin/gdbus";

// A private bus whose qvupdate sees three units of qvsim on COM1 to COM3 (QV-3310, QV-4480,
// QV-3360) and a per-user database of release 103 for each model.
class Automation : public ::testing::Test {
 protected:
  void SetUp() override { StartBus(QV_SERVICE_DIR); }
  // A new private bus that activates the services of serviceDir.
  void StartBus(const std::string& serviceDir) {
    bus_.reset();
    bus_ = std::make_unique<PrivateBus>(bed_.dir().str(), serviceDir, ServerEnv());
    ASSERT_TRUE(bus_->running());
  }
  // What the server sees of this test's world.
  std::map<std::string, std::string> ServerEnv() const {
    return {{"XDG_DATA_HOME", Data()},
            {"QVUPDATE_PORTS", "COM1=" + Link(1) + ";COM2=" + Link(2) + ";COM3=" + Link(3)}};
  }
  // A folder of activation files that start the server with that idle period.
  std::string IdleExitServices(int seconds) {
    const std::string folder = bed_.dir().str() + "/services-idle";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/com.veltrane.QVUpdate.service")
        << "[D-BUS Service]\nName=" << kService << "\nExec=" << QVUPDATE_PATH
        << " --automation --idle-exit " << seconds << "\n";
    return folder;
  }
  void TearDown() override {
    // No test leaves the server behind, whether it ended it or not.
    if (pid_ <= 0) ServerPid("teardown");
    if (pid_ > 0 && !WaitForExit(pid_, 0)) {
      ::kill(pid_, SIGKILL);
      WaitForExit(pid_, 10000);
    }
    bus_.reset();
    bed_.Stop();  // so that its own reports are in before the check
    EXPECT_EQ(SanitizerReports(bed_.dir().str()), "");
  }

  // Starts qvsim with the three units; extra4480 are more settings of the QV-4480.
  void StartSim(const std::vector<std::string>& extra4480 = {}) {
    std::vector<SimUnit> units{SimBed::Unit(1, 1), SimBed::Unit(2, 2), SimBed::Unit(3, 3)};
    units[1].settings = extra4480;
    EXPECT_TRUE(bed_.Start(units, {"--exit-with-parent"}));
  }

  // The server as a client named name sees it; the first call activates it.
  std::unique_ptr<QDBusInterface> Client(const QString& name) {
    auto iface = std::make_unique<QDBusInterface>(kService, kPath, kInterface, bus_->connect(name));
    iface->setTimeout(kLongCallMs);
    return iface;
  }
  // The server's process id, known once it runs.
  int ServerPid(const QString& client) {
    const QDBusReply<uint> pid =
        bus_->connect(client).interface()->servicePid(QString::fromLatin1(kService));
    if (pid.isValid()) pid_ = static_cast<int>(pid.value());
    return pid_;
  }
  // Has the bus start the server by its name, as a client's first call would.
  ProgramResult Activate() {
    return RunProgram(kGdbus, {"call", "--address", bus_->address(), "--dest",
                               "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
                               "--method", "org.freedesktop.DBus.StartServiceByName", kService, "0",
                               "--timeout", kLongCallS});
  }
  // gdbus as a client of its own: one call, then it leaves the bus.
  ProgramResult Gdbus(const std::string& method, const std::vector<std::string>& args = {}) {
    std::vector<std::string> all{"call",
                                 "--address",
                                 bus_->address(),
                                 "--dest",
                                 kService,
                                 "--object-path",
                                 kPath,
                                 "--timeout",
                                 kLongCallS,
                                 "--method",
                                 std::string(kInterface) + "." + method};
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram(kGdbus, all);
  }

  std::string Data() const { return bed_.Data(); }
  std::string Link(int n) const { return bed_.Link(n); }
  std::string ErrorsFile() const { return bed_.UserFolder() + "/errors.txt"; }

  SimBed bed_;
  std::unique_ptr<PrivateBus> bus_;
  int pid_ = -1;
};

// Waits for a call that serves a long operation, serving this side's events meanwhile.
void Finish(const QDBusPendingCall& call) {
  for (int waited = 0; !call.isFinished() && waited < kLongCallMs; waited += 20) QTest::qWait(20);
}

QStringList MethodNames(const QString& xml) {
  QStringList names;
  static const QRegularExpression method(R"re(<method name="([^"]+)")re");
  for (const auto& match : method.globalMatch(xml)) names << match.captured(1);
  return names;
}

template <typename T>
T Arg(const QDBusMessage& reply, int i) {
  return qdbus_cast<T>(reply.arguments().value(i));
}

// A reply as text: its arguments joined by "|", or the error's name and message.
std::string Shown(const QDBusMessage& reply) {
  if (reply.type() != QDBusMessage::ReplyMessage) {
    return (reply.errorName() + ": " + reply.errorMessage()).toStdString();
  }
  QStringList parts;
  for (const QVariant& v : reply.arguments()) parts << v.toString();
  return parts.join('|').toStdString();
}

TEST_F(Automation, ActivationByNameServesTheMembersInTheirOrderAndShutDownEndsIt) {
  // gdbus introspect gives a call only 3 s, less than a sanitized server may need to start on a
  // busy machine: the bus activates it first, under the bus's own start time-out.
  const auto started = Activate();
  ASSERT_EQ(started.exitCode, 0) << started.err;
  const auto introspected = RunProgram(kGdbus, {"introspect", "--xml", "--address", bus_->address(),
                                                "--dest", kService, "--object-path", kPath});
  ASSERT_EQ(introspected.exitCode, 0) << introspected.err;
  const QStringList expected{"A_SearchForConnectedDevices",
                             "A_RedirectVersionDatabase",
                             "A_GetVersionDataBaseStats",
                             "prop_BackupDir",
                             "prop_NumDevices",
                             "A_GetSelectedFirmwareSetupFileInfo",
                             "A_GetDeviceVersionInfo",
                             "A_GetDeviceInfo",
                             "prop_IsSelectedForUpgrade",
                             "Set_IsSelectedForUpgrade",
                             "A_GetDeviceErrorsAndWarnings",
                             "A_SelectLatestFirmwareForDevice",
                             "A_UpdateDevices",
                             "A_VerfyDeviceFirmware",
                             "EXEVersion",
                             "ShutDown",
                             "Cancel"};
  const QString served = QString::fromStdString(introspected.out);
  const qsizetype ours = served.indexOf(QString("<interface name=\"") + kInterface);
  ASSERT_GE(ours, 0) << introspected.out;
  const QString ourInterface = served.mid(ours, served.indexOf("</interface>", ours) - ours);
  EXPECT_EQ(MethodNames(ourInterface), expected) << introspected.out;
  EXPECT_TRUE(ourInterface.contains(R"(<signal name="UpgradeProgress">)"));

  // The description in the repository says the same.
  QFile file(QV_INTERFACE_XML);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(MethodNames(QString::fromUtf8(file.readAll())), expected);

  const int pid = ServerPid("watcher");
  ASSERT_GT(pid, 0);
  const auto shutDown = Gdbus("ShutDown");
  EXPECT_EQ(shutDown.exitCode, 0) << shutDown.err;
  EXPECT_TRUE(WaitForExit(pid, kLongCallMs));
  // Automation mode: settings neither read nor written, and no error meant no errors.txt.
  EXPECT_FALSE(std::filesystem::exists(Data() + "/Veltrane/qvUpdate/settings.dat"));
  EXPECT_FALSE(std::filesystem::exists(ErrorsFile()));
}

TEST_F(Automation, SearchSelectUpdateAndVerifyOverTheBus) {
  StartSim({"--refuse-save", "all"});
  auto client = Client("client");

  // AllowedDevices limits the search to the models named.
  ASSERT_TRUE(client->call("A_SearchForConnectedDevices", "COM1,COM2,COM3", "QV-3360")
                  .errorName()
                  .isEmpty());
  EXPECT_EQ(QDBusReply<int>(client->call("prop_NumDevices")).value(), 1);
  EXPECT_EQ(Arg<QString>(client->call("A_GetDeviceInfo", 1), 1), "QV-3360");

  client->call("A_SearchForConnectedDevices", "COM1,COM2", "");
  EXPECT_EQ(QDBusReply<int>(client->call("prop_NumDevices")).value(), 2);
  const int pid = ServerPid("watcher");
  ASSERT_GT(pid, 0);

  const QDBusMessage info = client->call("A_GetDeviceInfo", 1);
  EXPECT_EQ(Shown(info), "true|QV-3310|SN110001|10A3F00000000001|0001|false|false");
  const QDBusMessage version = client->call("A_GetDeviceVersionInfo", 2);
  EXPECT_TRUE(Arg<bool>(version, 0));
  EXPECT_EQ(Arg<int>(version, 1), 102);

  // The index checks, each with its own text.
  struct IndexCase {
    const char* method;
    QVariantList args;
    int messageAt;  // -1: no message
    const char* message;
  };
  for (const IndexCase& c :
       {IndexCase{"A_GetDeviceVersionInfo", {0}, 4, "Index out of bounds"},
        IndexCase{"A_GetSelectedFirmwareSetupFileInfo", {3}, 3, "Index out of bounds"},
        IndexCase{"A_SelectLatestFirmwareForDevice", {0, false, false}, 4, "Index out of range"},
        IndexCase{"A_VerfyDeviceFirmware", {3, false}, 1, "index out of range"},
        IndexCase{"A_GetDeviceInfo", {-1}, -1, ""},
        IndexCase{"prop_IsSelectedForUpgrade", {3}, -1, ""},
        IndexCase{"A_GetDeviceErrorsAndWarnings", {0}, -1, ""}}) {
    const QDBusMessage reply = client->callWithArgumentList(QDBus::Block, c.method, c.args);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage)
        << c.method << reply.errorMessage().toStdString();
    EXPECT_FALSE(Arg<bool>(reply, 0)) << c.method;
    if (c.messageAt >= 0) {
      EXPECT_EQ(Arg<QString>(reply, c.messageAt), c.message) << c.method;
    }
  }

  const QDBusMessage selected = client->call("A_SelectLatestFirmwareForDevice", 1, false, false);
  EXPECT_EQ(Shown(selected), "true|103||1.03A||false");
  const QDBusMessage setup = client->call("A_GetSelectedFirmwareSetupFileInfo", 1);
  EXPECT_TRUE(Arg<bool>(setup, 0));
  EXPECT_TRUE(Arg<QString>(setup, 1).endsWith("/QV-3310/0001/103"))
      << Arg<QString>(setup, 1).toStdString();
  const QStringList files = Arg<QStringList>(setup, 2);
  ASSERT_FALSE(files.isEmpty());
  static const QRegularExpression line(
      R"(^\S.* \| \d+ \| (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)-\d\d-\d{4} \d\d:\d\d:\d\d$)");
  for (const auto& f : files) EXPECT_TRUE(line.match(f).hasMatch()) << f.toStdString();

  client->call("Set_IsSelectedForUpgrade", 2, false);
  EXPECT_FALSE(QDBusReply<bool>(client->call("prop_IsSelectedForUpgrade", 2)).value());
  client->call("Set_IsSelectedForUpgrade", 2, true);
  EXPECT_TRUE(QDBusReply<bool>(client->call("prop_IsSelectedForUpgrade", 2)).value());

  QSignalSpy progress(client.get(), SIGNAL(UpgradeProgress(int, QString, QString, double)));
  const QDBusMessage updated = client->call("A_UpdateDevices", "");
  EXPECT_EQ(Shown(updated), "1|false");
  QCoreApplication::processEvents();  // the signals, sent before the reply
  QSet<int> reported;
  for (const auto& report : progress) reported << report.at(0).toInt();
  EXPECT_EQ(reported, (QSet<int>{1, 2}));

  const QDBusMessage problems = client->call("A_GetDeviceErrorsAndWarnings", 2);
  EXPECT_TRUE(Arg<bool>(problems, 0));
  EXPECT_FALSE(Arg<QStringList>(problems, 2).isEmpty());
  EXPECT_TRUE(Arg<bool>(client->call("A_GetDeviceInfo", 2), 5));  // HasErrors
  // A unit in error refuses a selection, and the answer says so.
  EXPECT_EQ(Shown(client->call("A_SelectLatestFirmwareForDevice", 2, true, false)),
            "false|0|||One or more errors occured|false");
  EXPECT_FALSE(QDBusReply<bool>(client->call("prop_IsSelectedForUpgrade", 2)).value());

  // Verification is against a selected version: the one the unit now carries.
  EXPECT_EQ(Shown(client->call("A_SelectLatestFirmwareForDevice", 1, true, false)),
            "true|103||1.03A||true");
  EXPECT_EQ(Shown(client->call("A_VerfyDeviceFirmware", 1, false)), "true|");

  EXPECT_EQ(QDBusReply<QString>(client->call("prop_BackupDir")).value().toStdString(),
            Data() + "/Veltrane/qvUpdate/Backup");
  const QDBusMessage exe = client->call("EXEVersion");
  VersionNumber own;
  ParseVersion(ProgramVersionString(), own);
  EXPECT_EQ(Shown(exe), std::to_string(own.Major) + "|" + std::to_string(own.Minor) + "|" +
                            std::to_string(own.Revision));
  const QDBusMessage stats = client->call("A_GetVersionDataBaseStats");
  EXPECT_EQ(Shown(stats), "3|0");

  // ShutDown writes the error log of the failed unit and ends the process.
  EXPECT_EQ(client->call("ShutDown").type(), QDBusMessage::ReplyMessage);
  EXPECT_TRUE(WaitForExit(pid, kLongCallMs));
  EXPECT_NE(ReadFile(ErrorsFile()).find("Warnings/Errors encountered while upgrading QV-4480"),
            std::string::npos);
}

TEST_F(Automation, TheUpdateInParallelLineUpdatesEveryUnitAtOnce) {
  StartSim();
  auto client = Client("client");
  client->call("A_SearchForConnectedDevices", "COM1,COM2,COM3", "");
  ASSERT_EQ(QDBusReply<int>(client->call("prop_NumDevices")).value(), 3);

  QSignalSpy progress(client.get(), SIGNAL(UpgradeProgress(int, QString, QString, double)));
  EXPECT_EQ(Shown(client->call("A_UpdateDevices", "UpdateInParallel")), "3|false");
  QCoreApplication::processEvents();  // the signals, sent before the reply
  std::vector<int> order;
  for (const auto& report : progress) order.push_back(report.at(0).toInt());
  EXPECT_EQ(std::set<int>(order.begin(), order.end()), (std::set<int>{1, 2, 3}));
  // One after the other, the reports would come in the order of the units.
  EXPECT_FALSE(std::is_sorted(order.begin(), order.end()));
  for (int unit = 1; unit <= 3; ++unit) {
    EXPECT_EQ(Arg<int>(client->call("A_GetDeviceVersionInfo", unit), 1), 103) << unit;
    EXPECT_FALSE(Arg<bool>(client->call("A_GetDeviceInfo", unit), 5)) << unit;  // HasErrors
  }
}

TEST_F(Automation, CallsDuringAnUpdateAreBusyAndCancelStopsAfterTheDeviceInHand) {
  StartBus(IdleExitServices(1));
  StartSim();
  auto client = Client("client");
  auto other = Client("other");
  client->call("A_SearchForConnectedDevices", "COM1,COM2,COM3", "");
  ASSERT_EQ(QDBusReply<int>(client->call("prop_NumDevices")).value(), 3);
  const int pid = ServerPid("watcher");

  QSignalSpy progress(client.get(), SIGNAL(UpgradeProgress(int, QString, QString, double)));
  const QDBusPendingCall update = client->asyncCall("A_UpdateDevices", "");
  for (int waited = 0; progress.isEmpty() && waited < kLongCallMs; waited += 20) QTest::qWait(20);
  ASSERT_FALSE(progress.isEmpty());
  EXPECT_EQ(progress.first().at(0).toInt(), 1);

  for (const char* method : {"prop_NumDevices", "ShutDown"}) {
    const QDBusMessage refused = other->call(method);
    EXPECT_EQ(refused.errorName(), "com.veltrane.QVUpdate1.Error.Busy") << method;
  }
  EXPECT_EQ(other->call("Cancel").type(), QDBusMessage::ReplyMessage);
  Finish(update);
  QCoreApplication::processEvents();  // the signals, sent before the reply
  // The unit in hand is the last one reported (normally the first, but a slow client may
  // cancel later): it is not counted, and the units after it were never reached and stay
  // selected. The service goes on.
  int inHand = 0;
  for (const auto& report : progress) inHand = std::max(inHand, report.at(0).toInt());
  EXPECT_EQ(Shown(update.reply()), std::to_string(inHand - 1) + "|true");
  for (int later = inHand + 1; later <= 3; ++later) {
    EXPECT_TRUE(QDBusReply<bool>(other->call("prop_IsSelectedForUpgrade", later)).value());
  }
  EXPECT_EQ(QDBusReply<int>(other->call("prop_NumDevices")).value(), 3);

  // The server ends when the last of its callers has left the bus (and its short idle period
  // is over), not before.
  client.reset();
  QDBusConnection::disconnectFromBus("client");
  EXPECT_EQ(QDBusReply<int>(other->call("prop_NumDevices")).value(), 3);
  other.reset();
  QDBusConnection::disconnectFromBus("other");
  EXPECT_TRUE(WaitForExit(pid, kLongCallMs));
}

TEST_F(Automation, LeavingDuringAnUpdateCancelsItAndEndsTheServer) {
  StartBus(IdleExitServices(1));
  StartSim();
  // First the caller leaves the bus, then, with a new server, the bus itself goes away.
  for (const bool busGoes : {false, true}) {
    auto client = Client("client");
    client->call("A_SearchForConnectedDevices", "COM1,COM2,COM3", "");
    ASSERT_EQ(QDBusReply<int>(client->call("prop_NumDevices")).value(), 3);
    const int pid = ServerPid("watcher");
    ASSERT_GT(pid, 0);

    QSignalSpy progress(client.get(), SIGNAL(UpgradeProgress(int, QString, QString, double)));
    client->asyncCall("A_UpdateDevices", "");
    for (int waited = 0; progress.isEmpty() && waited < kLongCallMs; waited += 20) {
      QTest::qWait(20);
    }
    ASSERT_FALSE(progress.isEmpty());
    client.reset();
    if (busGoes) {
      bus_.reset();
    } else {
      QDBusConnection::disconnectFromBus("client");
    }
    // The run stops after the unit in hand; then, the idle period over, the server tears down
    // and ends.
    EXPECT_TRUE(WaitForExit(pid, kLongCallMs)) << (busGoes ? "bus gone" : "caller gone");
  }
}

TEST_F(Automation, BadInputGetsClearErrorsAndTheServiceGoesOn) {
  // A caller of our own keeps one server for every other call.
  auto client = Client("client");
  EXPECT_EQ(QDBusReply<int>(client->call("prop_NumDevices")).value(), 0);
  const int pid = ServerPid("watcher");
  // dbus-send, unlike gdbus, sends what it is given without looking at the interface.
  for (const std::vector<std::string>& call :
       {std::vector<std::string>{"A_GetDeviceInfo", "string:one"},
        std::vector<std::string>{"prop_NumDevices", "int32:5"},
        std::vector<std::string>{"A_SelectLatestFirmwareForDevice", "int32:1"},
        std::vector<std::string>{"NoSuchMember"}}) {
    std::vector<std::string> args{"--session",
                                  "--print-reply",
                                  std::string("--reply-timeout=") + std::to_string(kLongCallMs),
                                  std::string("--dest=") + kService,
                                  kPath,
                                  std::string(kInterface) + "." + call[0]};
    args.insert(args.end(), call.begin() + 1, call.end());
    const auto r =
        RunProgram("/usr/bin/dbus-send", args, {{"DBUS_SESSION_BUS_ADDRESS", bus_->address()}});
    EXPECT_NE(r.exitCode, 0) << call[0];
    EXPECT_NE(r.err.find("org.freedesktop.DBus.Error.UnknownMethod"), std::string::npos)
        << call[0] << ": " << r.err;
  }
  EXPECT_EQ(Gdbus("prop_NumDevices").out, "(0,)\n");

  const auto missing = Gdbus("A_RedirectVersionDatabase", {bed_.dir().str() + "/no/such/folder"});
  EXPECT_EQ(missing.exitCode, 0) << missing.err;
  EXPECT_EQ(missing.out,
            "(false, \"Root path " + bed_.dir().str() + "/no/such/folder doesn't exist\")\n");
  const auto back = Gdbus("A_RedirectVersionDatabase", {Data() + "/Veltrane/qvUpdate/Versions"});
  EXPECT_EQ(back.out, "(true, '')\n") << back.err;
  EXPECT_EQ(Gdbus("A_GetVersionDataBaseStats").out, "(3, 0)\n");
  EXPECT_EQ(ServerPid("watcher"), pid);  // the same server throughout
}

TEST_F(Automation, AnIdleServerEndsOnceNoCallerIsLeftAndItsIdlePeriodIsOver) {
  StartBus(IdleExitServices(1));
  // Started but never called.
  ASSERT_EQ(Activate().exitCode, 0);
  const int unused = ServerPid("watcher");
  ASSERT_GT(unused, 0);
  EXPECT_TRUE(WaitForExit(unused, kLongCallMs));

  // Called by a client that then leaves.
  auto client = Client("leaver");
  EXPECT_EQ(QDBusReply<int>(client->call("prop_NumDevices")).value(), 0);
  const int called = ServerPid("watcher");
  ASSERT_GT(called, 0);
  ASSERT_NE(called, unused);
  client.reset();
  QDBusConnection::disconnectFromBus("leaver");
  EXPECT_TRUE(WaitForExit(called, kLongCallMs));
  EXPECT_FALSE(std::filesystem::exists(Data() + "/Veltrane/qvUpdate/settings.dat"));

  // Called by a client that wants no answer and has left before the call is served.
  ASSERT_EQ(Activate().exitCode, 0);
  const int unanswered = ServerPid("watcher");
  ASSERT_GT(unanswered, 0);
  const auto sent = RunProgram("/usr/bin/dbus-send",
                               {"--session", std::string("--dest=") + kService, kPath,
                                std::string(kInterface) + ".prop_NumDevices"},
                               {{"DBUS_SESSION_BUS_ADDRESS", bus_->address()}});
  EXPECT_EQ(sent.exitCode, 0) << sent.err;
  EXPECT_TRUE(WaitForExit(unanswered, kLongCallMs));
}

// The shell example of the README, line by line: each line a gdbus process of its own.
std::vector<std::string> ReadmeExample() {
  const std::string readme = ReadFile(QV_README);
  const size_t start = readme.find("```sh\ncall() {");
  const size_t end = readme.find("```", start + 3);
  std::vector<std::string> lines;
  std::istringstream block(readme.substr(start + 6, end - start - 6));
  std::string definition;
  for (std::string line; std::getline(block, line);) {
    if (line.starts_with("call ")) {
      lines.push_back(definition + line);
    } else {
      definition += line + "\n";
    }
  }
  return lines;
}

TEST_F(Automation, TheReadmeExampleWorksAsSeparateClientsWithAndWithoutActivation) {
  const std::vector<std::string> example = ReadmeExample();
  ASSERT_EQ(example.size(), 5u);
  const std::vector<std::string> expected{
      "()\n", "(1,)\n", "(true, 'QV-3310', 'SN110001', '10A3F00000000001', '0001', false, false)\n",
      "(1, false)\n", "()\n"};
  const std::string noServices = bed_.dir().str() + "/no-services";
  std::filesystem::create_directories(noServices);

  for (const bool activated : {true, false}) {
    SCOPED_TRACE(activated ? "activated by the bus" : "started by hand");
    // One unit, on COM1; COM2 leads nowhere.
    EXPECT_TRUE(bed_.Start({SimBed::Unit(1, 1)}, {"--exit-with-parent"}));
    StartBus(activated ? QV_SERVICE_DIR : noServices);
    const std::map<std::string, std::string> session{{"DBUS_SESSION_BUS_ADDRESS", bus_->address()}};
    QProcess byHand;
    if (!activated) {
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      for (const auto& [name, value] : ServerEnv()) {
        env.insert(QString::fromStdString(name), QString::fromStdString(value));
      }
      env.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(bus_->address()));
      env.insert("QT_QPA_PLATFORM", "offscreen");
      byHand.setProcessEnvironment(env);
      byHand.setProcessChannelMode(QProcess::ForwardedErrorChannel);
      byHand.start(QVUPDATE_PATH, {"--automation"});
      ASSERT_TRUE(byHand.waitForStarted(kLongCallMs));
      pid_ = static_cast<int>(byHand.processId());
      const auto owned = RunProgram(
          kGdbus, {"wait", "--address", bus_->address(), "--timeout", kLongCallS, kService});
      ASSERT_EQ(owned.exitCode, 0) << owned.err;
    }

    int pid = -1;
    for (size_t i = 0; i < example.size(); ++i) {
      const auto run = RunProgram("/bin/bash", {"-c", example[i]}, session);
      EXPECT_EQ(run.exitCode, 0) << example[i] << "\n" << run.err;
      EXPECT_EQ(run.out, expected[i]) << example[i] << "\n" << run.err;
      if (i == 0) pid = ServerPid("watcher");
    }
    ASSERT_GT(pid, 0);
    // A child of this test stays until it is reaped, which QProcess does.
    EXPECT_TRUE(activated ? WaitForExit(pid, kLongCallMs) : byHand.waitForFinished(kLongCallMs));

    // After ShutDown the name has no owner: a call starts a new server with no devices, or,
    // without the activation file, finds no service.
    const auto after = Gdbus("prop_NumDevices");
    if (activated) {
      EXPECT_EQ(after.out, "(0,)\n") << after.err;
      const int fresh = ServerPid("watcher");
      EXPECT_NE(fresh, pid);
      EXPECT_EQ(Gdbus("ShutDown").exitCode, 0);
      EXPECT_TRUE(WaitForExit(fresh, kLongCallMs));
    } else {
      EXPECT_NE(after.exitCode, 0);
      EXPECT_NE(after.err.find("org.freedesktop.DBus.Error.ServiceUnknown"), std::string::npos)
          << after.err;
    }
    pid_ = -1;
    bed_.Stop();
  }
}

// ---- arguments ----

// The peak memory of process pid so far, in bytes.
int64_t PeakMemory(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::stoll(line.substr(6)) * 1024;
  }
  return -1;
}

TEST_F(Automation, ArgumentsOverTheirCapsAreRefusedAndRepeatedPortsSearchedOnce) {
  StartSim();
  auto client = Client("client");
  struct Case {
    const char* method;
    const char* argument;
    int cap;
    // The call's arguments around the string under test.
    std::function<QVariantList(const QString&)> args;
    std::string atCap;  // the reply to a string of exactly the cap ("" for not checked here)
  };
  const QString root = QString::fromStdString(bed_.dir().str()) + "/";
  const std::vector<Case> cases{
      {"A_SearchForConnectedDevices", "COMSources", 4096,
       [](const QString& v) {
         return QVariantList{v, ""};
       },
       ""},
      {"A_SearchForConnectedDevices", "AllowedDevices", 1024,
       [](const QString& v) {
         return QVariantList{"COM9", v};
       },
       ""},
      {"A_RedirectVersionDatabase", "RootPath", 4096,
       [](const QString& v) { return QVariantList{v}; }, "false"},
      {"A_UpdateDevices", "Settings", 65536, [](const QString& v) { return QVariantList{v}; },
       "0|false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    const QString atCap =
        (c.argument == std::string("RootPath") ? root : QString()).leftJustified(c.cap, 'x');
    const QDBusMessage accepted =
        client->callWithArgumentList(QDBus::Block, c.method, c.args(atCap));
    EXPECT_EQ(accepted.type(), QDBusMessage::ReplyMessage) << Shown(accepted);
    if (!c.atCap.empty()) {
      EXPECT_EQ(Shown(accepted).substr(0, c.atCap.size()), c.atCap);
    }

    for (const QString& refused : {atCap + "x", QString("COM1\u20AC")}) {
      const QDBusMessage reply =
          client->callWithArgumentList(QDBus::Block, c.method, c.args(refused));
      EXPECT_EQ(reply.errorName(), "org.freedesktop.DBus.Error.InvalidArgs") << Shown(reply);
      EXPECT_TRUE(reply.errorMessage().startsWith(c.argument)) << Shown(reply);
      if (refused.size() > c.cap) {
        EXPECT_TRUE(reply.errorMessage().contains(QString::number(c.cap))) << Shown(reply);
      }
    }
  }

  // A huge argument is refused without the server growing more than a few times its size.
  const int pid = ServerPid("watcher");
  ASSERT_GT(pid, 0);
  const int64_t before = PeakMemory(pid);
  constexpr int64_t kHuge = 8 << 20;
  const QDBusMessage huge =
      client->call("A_SearchForConnectedDevices", QString(kHuge, QChar('J')), "");
  EXPECT_EQ(huge.errorName(), "org.freedesktop.DBus.Error.InvalidArgs");
  const int64_t growth = PeakMemory(pid) - before;
  EXPECT_LT(growth, 6 * kHuge) << "the peak grew by " << growth << " bytes";

  // The same port over and over, up to the cap: one search of it, one unit.
  QString repeated;
  while (repeated.size() + 5 <= 4096) repeated += "COM1,";
  client->call("A_SearchForConnectedDevices", repeated, "");
  EXPECT_EQ(QDBusReply<int>(client->call("prop_NumDevices")).value(), 1);
  EXPECT_EQ(ServerPid("watcher"), pid);  // the same server throughout
}

TEST_F(Automation, Latin1TextCrossesTheBusUnchangedBothWays) {
  // The unit's serial number and a folder name hold the byte 0xE9, "é" in Latin-1.
  std::vector<SimUnit> units{SimBed::Unit(1, 1)};
  units[0].serial =
      "A\xE9"
      "3310";
  ASSERT_TRUE(bed_.Start(units, {"--exit-with-parent"}));
  const std::string folder = bed_.dir().str() + "/db\xE9";
  std::filesystem::create_directories(folder);
  const QString eAcute(QChar(0xE9));
  const QString shownFolder = QString::fromStdString(bed_.dir().str()) + "/db" + eAcute;

  auto client = Client("client");
  client->call("A_SearchForConnectedDevices", "COM1", "");
  ASSERT_EQ(QDBusReply<int>(client->call("prop_NumDevices")).value(), 1);
  EXPECT_EQ(Arg<QString>(client->call("A_GetDeviceInfo", 1), 2), "A" + eAcute + "3310");

  EXPECT_EQ(Shown(client->call("A_RedirectVersionDatabase", shownFolder)), "true|");
  const QDBusMessage missing =
      client->call("A_RedirectVersionDatabase", shownFolder + "/n" + eAcute);
  EXPECT_EQ(Arg<QString>(missing, 1),
            "Root path " + shownFolder + "/n" + eAcute + " doesn't exist");
}

// ---- message boxes: nobody is there to answer them ----

// The interim release 104 "Beta" for the QV-3310 beside the production release 103.
void AddInterimRelease(const std::string& data) {
  PackageContents beta = TypicalPackage(1);
  beta.image = 104;
  beta.release = "Beta";
  beta.display = "1.04B";
  MakeVersion(data + "/Veltrane/qvUpdate/Versions/QV-3310/0001/104Beta", beta);
}

// Selects the interim release for the QV-3310 on COM1 and asks for the update, which the
// interim warning declines: an error, not "nothing to do".
void UpdateToInterimRelease(QDBusInterface& client) {
  client.call("A_SearchForConnectedDevices", "COM1", "");
  ASSERT_EQ(QDBusReply<int>(client.call("prop_NumDevices")).value(), 1);
  ASSERT_EQ(Shown(client.call("A_SelectLatestFirmwareForDevice", 1, false, true)),
            "true|104|Beta|1.04B||false");
  const QDBusMessage declined = client.call("A_UpdateDevices", "");
  EXPECT_EQ(declined.errorName(), "com.veltrane.QVUpdate1.Error.Declined") << Shown(declined);
  for (const char* text : {"You are about to update 1 device(s) (SN110001) with "
                           "interim/experimental software!",
                           "\"ConfirmExperimental\""}) {
    EXPECT_TRUE(declined.errorMessage().contains(text)) << Shown(declined);
  }
}

TEST_F(Automation, TheInterimWarningIsDeclinedAndKeptInTheErrorLog) {
  AddInterimRelease(Data());
  StartSim();
  auto client = Client("client");
  UpdateToInterimRelease(*client);
  // Nothing was started: the unit keeps its release and its selection.
  EXPECT_EQ(Arg<int>(client->call("A_GetDeviceVersionInfo", 1), 1), 102);
  EXPECT_TRUE(QDBusReply<bool>(client->call("prop_IsSelectedForUpgrade", 1)).value());
  EXPECT_EQ(Shown(client->call("A_GetDeviceErrorsAndWarnings", 1)), "true||");
  // Confirmed, the same update runs.
  EXPECT_EQ(Shown(client->call("A_UpdateDevices", "ConfirmExperimental")), "1|false");
  EXPECT_EQ(Arg<int>(client->call("A_GetDeviceVersionInfo", 1), 1), 104);

  const int pid = ServerPid("watcher");
  EXPECT_EQ(client->call("ShutDown").type(), QDBusMessage::ReplyMessage);
  EXPECT_TRUE(WaitForExit(pid, kLongCallMs));
  const std::string errors = ReadFile(ErrorsFile());
  for (const char* text :
       {"Experimental/Iterim Software Warning",
        "You are about to update 1 device(s) (SN110001) with interim/experimental software! Are "
        "you sure you want to continue?",
        "Answered No: nobody can answer a message box in automation mode"}) {
    EXPECT_NE(errors.find(text), std::string::npos) << text << "\n" << errors;
  }
}

TEST_F(Automation, AnOlderCalibrationBackupIsNotUsedUnlessTheClientAsksForIt) {
  // The unit's flash holds no calibration to back up, but an earlier backup is on disk.
  const std::string backup = Data() + "/Veltrane/qvUpdate/Backup/10A3F00000000002.apf";
  StartSim({"--flash-empty"});
  auto client = Client("client");
  client->call("A_SearchForConnectedDevices", "COM2", "");
  ASSERT_EQ(QDBusReply<int>(client->call("prop_NumDevices")).value(), 1);
  std::filesystem::create_directories(std::filesystem::path(backup).parent_path());
  std::ofstream(backup) << "an earlier backup";
  ASSERT_TRUE(QDBusReply<bool>(client->call("prop_IsSelectedForUpgrade", 1)).value());

  EXPECT_EQ(Shown(client->call("A_UpdateDevices", "")), "0|false");
  const QDBusMessage problems = client->call("A_GetDeviceErrorsAndWarnings", 1);
  EXPECT_TRUE(Arg<QStringList>(problems, 2)
                  .contains("Unable to backup calibration information on second attempt and the "
                            "user rejected an older "
                            "backup - setup aborted"))
      << Shown(problems);
  EXPECT_EQ(ReadFile(backup), "an earlier backup");
}

TEST_F(Automation, AStartThatCannotCreateItsFoldersFailsTheActivationAtOnce) {
  std::filesystem::remove_all(Data());
  std::filesystem::create_directories(Data());
  std::ofstream(Data() + "/Veltrane") << "a file where the folder belongs";
  const auto activation = Activate();
  EXPECT_NE(activation.exitCode, 0);
  EXPECT_NE(activation.err.find("org.freedesktop.DBus.Error.Spawn.ChildExited"), std::string::npos)
      << activation.err;

  // The box it would have shown is on standard error instead.
  const auto direct = RunProgram(QVUPDATE_PATH, {"--automation"},
                                 {{"XDG_DATA_HOME", Data()},
                                  {"DBUS_SESSION_BUS_ADDRESS", bus_->address()},
                                  {"QT_QPA_PLATFORM", "offscreen"}});
  EXPECT_EQ(direct.exitCode, 1);
  EXPECT_NE(direct.err.find("doesn't exist and could not be created."), std::string::npos)
      << direct.err;
  EXPECT_NE(direct.err.find("Answered OK"), std::string::npos) << direct.err;
}

// ---- the bus going away ----

TEST_F(Automation, LosingTheBusEndsTheServerWithItsErrorLogWritten) {
  AddInterimRelease(Data());
  StartSim();
  auto client = Client("client");
  UpdateToInterimRelease(*client);  // something for the error log
  const int pid = ServerPid("watcher");
  ASSERT_GT(pid, 0);
  client.reset();
  bus_.reset();
  EXPECT_TRUE(WaitForExit(pid, kLongCallMs));
  EXPECT_NE(ReadFile(ErrorsFile()).find("Experimental/Iterim Software Warning"), std::string::npos);
}

TEST_F(Automation, LosingTheBusBeforeAnyCallEndsTheServer) {
  // Started, but not called yet: no caller's leaving will end it.
  const auto started = Activate();
  ASSERT_EQ(started.exitCode, 0) << started.err;
  const int pid = ServerPid("watcher");
  ASSERT_GT(pid, 0);
  bus_.reset();
  EXPECT_TRUE(WaitForExit(pid, kLongCallMs));
}

// ---- a client in Python ----

TEST_F(Automation, APythonClientActivatesUpdatesFollowingTheProgressAndShutsDown) {
  StartSim();
  const auto run =
      RunProgram("/usr/bin/python3", {QV_PYTHON_CLIENT, bus_->address(), "COM1,COM2,COM3"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  int pid = -1;
  std::map<int, double> highest;  // by device index, the highest percent reported
  std::string devices, updated;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string what;
    words >> what;
    if (what == "pid") words >> pid;
    if (what == "devices") std::getline(words, devices);
    if (what == "updated") std::getline(words, updated);
    if (what == "progress") {
      int index = 0;
      double percent = 0;
      words >> index >> percent;
      highest[index] = std::max(highest[index], percent);
    }
  }
  EXPECT_EQ(devices, " 3") << run.out;
  EXPECT_EQ(updated, " 3 False") << run.out;
  EXPECT_EQ(highest, (std::map<int, double>{{1, 100}, {2, 100}, {3, 100}})) << run.out;
  ASSERT_GT(pid, 0) << run.out;
  pid_ = pid;
  EXPECT_TRUE(WaitForExit(pid, kLongCallMs));
}

}  // namespace
}  // namespace qv::test

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
