// qvtool ports / send: the COM names and USB converters, and a technician's terminal on one of
// them through the same channel the updates use.
#include <QJsonArray>
#include <QJsonObject>
#include <iostream>

#include "cli.h"
#include "com_generic.h"
#include "com_port_map.h"
#include "mod_ftdi.h"
#include "qt_event_pump.h"
#include "qt_serial_port.h"
#include "shown_text.h"
#include "tty_ftdi.h"

namespace qv::cli {
namespace {

// Accepts 1 to 9 digits, so the largest value, 999999999, fits in a 32-bit int. "0" passes; an
// empty text, a sign or a space does not.
bool IsNumber(const std::string& s) {
  return !s.empty() && s.size() <= 9 && s.find_first_not_of("0123456789") == std::string::npos;
}

int RunPorts(const CliArgs& args) {
  const ComPortMap map = ComPortMap::FromSystem();
  // A problem with the ports file is only a warning: it goes to stderr, leaves the JSON on stdout
  // intact and does not change the exit code.
  if (!map.portsFileProblem().empty()) std::cerr << Shown(map.portsFileProblem()) << '\n';
  TtyFtdi usb;
  std::string usbError;
  auto converters = A_FTDI_ListDevices(&usb, usbError);
  // Erasing needs an element to remove, so the list must hold its unused first entry even when
  // there is no converter or usbError is set.
  converters.erase(converters.begin());  // the list is one-based

  if (args.has("--json")) {
    QJsonArray ports, devices;
    for (const ComPortEntry& e : map.entries()) {
      ports.append(QJsonObject{{"name", ToQString("COM" + std::to_string(e.number))},
                               {"device", ToQString(e.device)},
                               {"source", ToQString(e.source)}});
    }
    for (const FtdiDeviceEntry& d : converters) {
      devices.append(QJsonObject{{"name", ToQString("USB-" + d.serialNumber)},
                                 {"serialNumber", ToQString(d.serialNumber)},
                                 {"description", ToQString(d.description)}});
    }
    PrintJson(QJsonObject{{"ports", ports}, {"usb", devices}, {"usbError", ToQString(usbError)}});
  } else {
    std::cout << "COM ports:\n";
    if (map.entries().empty()) std::cout << "  (none)\n";
    for (const ComPortEntry& e : map.entries()) {
      const std::string name = "COM" + std::to_string(e.number);
      // Pads the name to eight columns: COM3 gets four spaces, COM12 three. A name of eight or
      // more characters still gets one, so it never touches the device.
      std::cout << "  " << name << std::string(name.size() < 8 ? 8 - name.size() : 1, ' ')
                << Shown(e.device) << "  (" << Shown(e.source) << ")\n";
    }
    std::cout << "USB converters:\n";
    if (converters.empty()) std::cout << "  (none)\n";
    for (const FtdiDeviceEntry& d : converters) {
      std::cout << "  USB-" << Shown(d.serialNumber) << "  " << Shown(d.description) << '\n';
    }
  }
  // The USB error is reported last, so the COM ports are listed even when the converters cannot
  // be. The plain Fail is used because the JSON above already carries usbError, and a second
  // document on stdout would break a script that reads one.
  return usbError.empty() ? kExitOk : Fail(usbError);
}

int RunSend(const CliArgs& args);

// Both the registration and the usage errors of RunSend take the entry from here, so they show the
// same text.
CliCommand SendCommand() {
  return {"send",
          "PORT COMMAND... [--baud N] [--timeout MS]",
          "Open PORT (COM3, USB-serial) and send each command line, printing each answer line "
          "or the channel's message (default 9600 baud, 2000 ms).",
          {"--baud", "--timeout"},
          RunSend};
}

int RunSend(const CliArgs& args) {
  if (args.positional.size() < 2)
    return UsageError(SendCommand(), "a port and a command are needed");
  const std::string baud = args.value("--baud", "9600");
  const std::string timeout = args.value("--timeout", "2000");
  // Both numbers are checked before the port is touched, because their text goes unchanged into
  // the channel's settings below.
  if (!IsNumber(baud)) return UsageError(SendCommand(), "--baud needs a whole number");
  if (!IsNumber(timeout)) return UsageError(SendCommand(), "--timeout needs milliseconds");

  // The order of these declarations matters: the clock holds the address of the pump, and the
  // channel is given the clock, the port provider and the address of usb. Locals are destroyed in
  // reverse, so the channel goes first, while what it was given still exists.
  QtEventPump pump;
  SystemClock clock(&pump);
  QtSerialPortProvider serialPorts(ComPortMap::FromSystem());
  TtyFtdi usb;
  cls_QVComGeneric channel(clock, serialPorts, &usb);
  std::string err;
  // The channel takes its settings as NAME=value lines. With PORT COM3 and no options they are
  // LINK=COM3, BAUD=9600 and TIMEOUT=2000.
  if (!channel.A_ComOpen(
          "LINK=" + args.positional[0] + "\r\nBAUD=" + baud + "\r\nTIMEOUT=" + timeout, err)) {
    return Fail(err);
  }
  bool allAnswered = true;
  for (size_t i = 1; i < args.positional.size(); ++i) {
    std::string response;
    // A command that fails does not stop the ones after it; it only makes the final exit code 1.
    // Each line is flushed at once, so answers on stdout and messages on stderr appear in the
    // order of the commands.
    if (channel.A_ComSendText(args.positional[i], response, true, err)) {
      std::cout << Shown(response) << std::endl;
    } else {
      std::cerr << Shown(err) << std::endl;
      allAnswered = false;
    }
  }
  channel.A_ComClose();
  return allAnswered ? kExitOk : kExitFailure;
}

}  // namespace

void RegisterCommCommands(std::vector<CliCommand>& commands) {
  commands.push_back({"ports",
                      "[--json]",
                      "List the COM names with the device each stands for, and the FTDI USB "
                      "converters with serial number and description.",
                      {},
                      RunPorts});
  commands.push_back(SendCommand());
}

}  // namespace qv::cli
