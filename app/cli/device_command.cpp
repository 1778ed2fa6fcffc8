// qvtool identify: finds the instrument on one port as the device search does and identifies it.
#include <QJsonArray>
#include <QJsonObject>
#include <cstdio>
#include <iostream>
#include <memory>

#include "app_folders.h"
#include "cli.h"
#include "com_generic.h"
#include "com_port_map.h"
#include "device_models.h"
#include "device_types.h"
#include "port_probe.h"
#include "prompts.h"
#include "qt_event_pump.h"
#include "qt_serial_port.h"
#include "tty_ftdi.h"

namespace qv::cli {
namespace {

// The real serial and USB path on the real clock, for the device on one port.
struct PortSession {
  QtEventPump pump;
  SystemClock clock{&pump};
  QtSerialPortProvider ports{ComPortMap::FromSystem()};
  TtyFtdi ftdi;
  ScriptedPrompts prompts;
  std::shared_ptr<cls_QVComGeneric> com = std::make_shared<cls_QVComGeneric>(clock, ports, &ftdi);
  std::unique_ptr<clsQVDeviceCommon> device;
};

// Probes the port and identifies what answers; false with a message when nothing does.
bool IdentifyOnPort(PortSession& session, const std::string& port, std::string& error) {
  if (!CreateAllAppFolders(session.prompts)) {
    error = session.prompts.boxes().back().text;
    return false;
  }
  std::string reason;
  const int32_t type = ProbePort(*session.com, port, reason);
  if (type == 0) {
    error = reason.empty() ? "No instrument answered on " + port
                           : "Unable to open " + port + " - " + reason;
    return false;
  }
  session.device = CreateDevice(type, session.prompts);
  session.device->AInitializeCom(session.com);
  return true;
}

std::string VersionText(const VersionNumber& v) {
  return std::to_string(v.Major) + "." + std::to_string(v.Minor) + "." + std::to_string(v.Revision);
}

const char* ModeText(int32_t mode) {
  return mode == kExecBootloader    ? "bootloader"
         : mode == kExecApplication ? "application"
                                    : "unknown";
}

std::string HexId(int32_t type) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(type));
  return text;
}

QJsonArray TextArray(const std::vector<std::string>& texts) {
  QJsonArray array;
  for (const auto& t : texts) array.append(ToQString(t));
  return array;
}

QJsonObject RecordJson(const std::string& port, clsQVDeviceCommon& device) {
  const UnitInfo& info = device.unitInfo();
  QJsonArray files;
  for (const auto& f : info.FlashFiles) {
    files.append(QJsonObject{{"type", ToQString(HexId(f.FileType))},
                             {"number", f.FileNumber},
                             {"title", ToQString(f.Title)},
                             {"name", ToQString(f.Name)},
                             {"date", ToQString(f.DateText)},
                             {"length", f.Length},
                             {"status", f.Status}});
  }
  std::string message;
  const int32_t status = device.propDeviceStatus(message);
  return QJsonObject{
      {"port", ToQString(port)},
      {"model", ToQString(DeviceTypeName(device.propDeviceType()))},
      {"description", ToQString(device.propDeviceDescription())},
      {"mode", ModeText(info.ExecMode)},
      {"unitId", ToQString(info.UnitID)},
      {"serialNumber", ToQString(info.SerialNumber)},
      {"bootloaderRevision", ToQString(info.IDCode)},
      {"softwareVersion", ToQString(VersionText(info.SoftwareVersion))},
      {"applicationNumber", info.ApplicationNumber},
      {"halVersion", ToQString(VersionText(info.HALVersion))},
      {"ffsVersion", ToQString(VersionText(info.FFSVersion))},
      {"imageNumber", info.ImageNumber},
      {"releaseType", ToQString(info.ReleaseType)},
      {"versionDisplay", ToQString(info.VersionDisplay)},
      {"currentVersions", ToQString(device.propCurrentVersions())},
      {"calibrationSaved", info.CalibrationSaved},
      {"flashFiles", files},
      {"status", status},
      {"statusMessage", ToQString(message)},
      {"warnings", TextArray(info.Warnings)},
      {"errors", TextArray(info.Errors)},
  };
}

void PrintRecord(const std::string& port, clsQVDeviceCommon& device) {
  const UnitInfo& info = device.unitInfo();
  std::string message;
  const int32_t status = device.propDeviceStatus(message);
  std::cout << device.propDeviceDescription() << " on " << port << '\n'
            << "  Mode                 " << ModeText(info.ExecMode) << '\n'
            << "  Unit ID              " << info.UnitID << '\n'
            << "  Serial number        " << device.propSerialNumber() << '\n'
            << "  Bootloader revision  " << info.IDCode << '\n'
            << "  Software version     " << VersionText(info.SoftwareVersion) << "  (application "
            << info.ApplicationNumber << ")\n"
            << "  HAL version          " << VersionText(info.HALVersion) << '\n'
            << "  FFS version          " << VersionText(info.FFSVersion) << '\n'
            << "  Firmware             " << device.propCurrentVersions() << '\n'
            << "  Calibration backup   "
            << (info.CalibrationSaved ? GetAppFolder(AppFolderBackup) + "/" + info.UnitID + ".apf"
                                      : std::string("not written"))
            << '\n'
            << "  Status               " << status << "  " << message << '\n';
  if (!info.FlashFiles.empty()) std::cout << "  Flash files:\n";
  for (const auto& f : info.FlashFiles) {
    std::cout << "    " << HexId(f.FileType) << '/' << f.FileNumber << "  " << f.Title
              << (f.Name.empty() ? "" : "  [" + f.Name + "]") << '\n';
  }
  for (const auto& w : info.Warnings) std::cout << "  Warning: " << w << '\n';
  for (const auto& e : info.Errors) std::cout << "  Error: " << e << '\n';
}

// Identification succeeded unless it recorded errors or found the hardware unsupported.
bool Usable(clsQVDeviceCommon& device) {
  const int32_t status = device.unitInfo().DeviceStatus;
  return status != kStatusErrors && status != kStatusNotSupported;
}

int RunIdentify(const CliArgs& args);

const CliCommand kIdentify{"identify",
                           "PORT [--json]",
                           "Find the instrument on PORT (COM3, USB-SN14xxxx) as the device search "
                           "does, identify it and print its record; writes its calibration backup.",
                           {},
                           RunIdentify};

int RunIdentify(const CliArgs& args) {
  if (args.positional.size() != 1) return UsageError(kIdentify, "expected one PORT");
  const std::string port = args.positional[0];
  PortSession session;
  std::string error;
  if (!IdentifyOnPort(session, port, error)) return Fail(error);
  if (args.has("--json")) {
    PrintJson(RecordJson(port, *session.device));
  } else {
    PrintRecord(port, *session.device);
  }
  return Usable(*session.device) ? kExitOk : kExitFailure;
}

}  // namespace

void RegisterDeviceCommands(std::vector<CliCommand>& commands) {
  commands.push_back(kIdentify);
}

}  // namespace qv::cli
