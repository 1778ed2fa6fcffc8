// qvupdate, the QV firmware update utility: the main window over the update controller.
//
//   qvupdate [-ATEMODE] [-Version=FOLDER] [--automation [--idle-exit SECONDS]] [--quit-after-start]
//
// --automation is the start mode of an automation client's server: settings.dat is neither read
// nor written, nothing is asked at start and only Cancel is usable in the window. Without a
// display it runs on the offscreen platform. --idle-exit: how long the server stays after the
// last call once no caller is left on the bus (default 300, 0 = until ShutDown).
// --quit-after-start: the start runs as usual, then the program ends as it would on Exit once
// the event loop has drawn the idle window; for measuring the start from outside the process.
#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app_state.h"
#include "automation_server.h"
#include "clock.h"
#include "com_port_map.h"
#include "controller.h"
#include "desktop_services.h"
#include "message_boxes.h"
#include "qt_event_pump.h"
#include "qt_http_client.h"
#include "qt_serial_port.h"
#include "qt_upgrade_workers.h"
#include "sql_history_recorder.h"
#include "startup.h"
#include "theme.h"
#include "tty_ftdi.h"
#include "view_factory.h"

namespace {

constexpr const char* kAutomationSwitch = "--automation";
constexpr const char* kQuitAfterStartSwitch = "--quit-after-start";

// Removes a switch from args; whether it was there.
bool TakeSwitch(std::vector<std::string>& args, const char* name) {
  const auto found = std::find(args.begin(), args.end(), name);
  if (found == args.end()) return false;
  args.erase(found);
  return true;
}

bool HasDisplay() {
  return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") || std::getenv("QT_QPA_PLATFORM");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const bool automation = TakeSwitch(args, kAutomationSwitch);
  const bool quitAfterStart = TakeSwitch(args, kQuitAfterStartSwitch);
  int64_t idleExitSeconds = 0;
  std::string optionError;
  if (!qv::TakeIdleExitOption(args, idleExitSeconds, optionError)) {
    std::fprintf(stderr, "qvupdate: %s\n", optionError.c_str());
    return 2;
  }
  if (automation && !HasDisplay()) qputenv("QT_QPA_PLATFORM", "offscreen");

  QApplication app(argc, argv);
  app.setApplicationName("qvupdate");
  app.setOrganizationName("Veltrane");
  // The program ends when the user confirms leaving it, not when a window closes.
  app.setQuitOnLastWindowClosed(false);
  qv::ui::ApplyTheme(app);

  qv::ui::MessageBoxes prompts;
  qv::QtEventPump pump;
  qv::SystemClock clock(&pump);
  const qv::ComPortMap portMap = qv::ComPortMap::FromSystem();
  qv::QtSerialPortProvider ports(portMap);
  qv::TtyFtdi ftdi;
  qv::ui::DesktopServices desktop;
  qv::QtHttpClient http;
  qv::QtUpgradeWorkers workers;
  qv::AppState& state = qv::TheAppState();
  qv::ui::QtViewFactory views(state, prompts, clock);
  views.SetPortPath([&portMap](int32_t n) { return portMap.devicePath(n); });
  qv::ProgramHistoryRecorder history(state);

  bool endRequested = false;
  qv::ControllerEnvironment env =
      qv::MakeControllerEnvironment(state, prompts, clock, ports, &ftdi, &views);
  env.desktop = &desktop;
  env.http = &http;
  env.workers = &workers;
  env.history = &history;
  env.endProgram = [&] {
    endRequested = true;
    // Leaves the event loop without closing the windows: the main window says it is shutting
    // down until the process ends.
    QCoreApplication::exit(0);
  };

  std::unique_ptr<qv::AutomationServer> server;
  std::unique_ptr<qv::clsQVUpdate> controller;
  if (automation) {
    // The automation server creates the controller for its client as the service starts.
    server = std::make_unique<qv::AutomationServer>(env.endProgram, idleExitSeconds);
    env.observers = {server.get()};
    // Nobody may be there to answer a box: a modal one would hold the client's call for ever.
    env.prompts = &server->Boxes();
    if (qv::Main(state, args, true, server->Boxes()))
      controller = std::make_unique<qv::clsQVUpdate>(env);
    if (controller && !server->Start(*controller)) return 1;
  } else {
    controller = qv::Main(args, false, env);
  }
  if (!controller) return 1;  // a per-user folder could not be created; the user was told
  // A zero timer runs once the events the start posted (the window's drawing) are handled.
  if (quitAfterStart) QTimer::singleShot(0, &app, [] { QCoreApplication::exit(0); });
  // The start-up work serves the event loop; the user may have confirmed leaving already.
  if (!endRequested) app.exec();
  qv::EndProgram(controller, state);
  return 0;
}
