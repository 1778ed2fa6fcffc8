// qvtool identify, upgrade and verify: the instrument on one port, found as the device search
// finds it, identified, and upgraded to or checked against a version folder.
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>

#include "app_folders.h"
#include "cli.h"
#include "com_generic.h"
#include "com_port_map.h"
#include "device_models.h"
#include "device_types.h"
#include "firm_version.h"
#include "port_probe.h"
#include "prompts.h"
#include "qt_event_pump.h"
#include "qt_serial_port.h"
#include "shown_text.h"
#include "terminal.h"
#include "text.h"
#include "tty_ftdi.h"
#include "version_db.h"

namespace qv::cli {
namespace {

// The real serial and USB path on the real clock, for the device on one port.
struct PortSession {
  // Member order matters: the clock points to the pump, and com is built from clock, ports and
  // ftdi, so those come first. Destruction runs backwards, so the device goes before the prompts
  // and the link it was given. Create a session in place and pass it by reference, as the commands
  // do; a copy or move would leave those links pointing at the old object.
  QtEventPump pump;
  SystemClock clock{&pump};
  QtSerialPortProvider ports{ComPortMap::FromSystem()};
  TtyFtdi ftdi;
  TerminalPrompts prompts;
  // Collects the message boxes of the folder setup instead of showing them, so that IdentifyOnPort
  // can return the last one as its error.
  ScriptedPrompts folderPrompts;
  std::shared_ptr<cls_QVComGeneric> com = std::make_shared<cls_QVComGeneric>(clock, ports, &ftdi);
  std::unique_ptr<clsQVDeviceCommon> device;
};

// Probes the port and identifies what answers; false with a message when nothing does.
bool IdentifyOnPort(PortSession& session, const std::string& port, std::string& error) {
  // The folders come first because identifying a unit writes its calibration backup. This relies
  // on a failure having left at least one box, since back() needs one.
  if (!CreateAllAppFolders(session.folderPrompts)) {
    error = session.folderPrompts.boxes().back().text;
    return false;
  }
  std::string reason;
  const int32_t type = ProbePort(*session.com, port, reason);
  // Type 0 means no device. An empty reason then says that nothing answered, any other that the
  // port could not be opened.
  if (type == 0) {
    error = reason.empty() ? "No instrument answered on " + port
                           : "Unable to open " + port + " - " + reason;
    return false;
  }
  session.device = CreateDevice(type, session.prompts);
  // True is returned whatever identification found out about the unit. Its errors end up in the
  // unit's record, so callers must ask Usable before they go on.
  session.device->AInitializeCom(session.com);
  return true;
}

// Joins the three parts with dots and no padding: 2, 5 and 13 give "2.5.13".
std::string VersionText(const VersionNumber& v) {
  return std::to_string(v.Major) + "." + std::to_string(v.Minor) + "." + std::to_string(v.Revision);
}

// Any value other than the two known modes reads as "unknown", so the result is never null.
const char* ModeText(int32_t mode) {
  return mode == kExecBootloader    ? "bootloader"
         : mode == kExecApplication ? "application"
                                    : "unknown";
}

std::string HexId(int32_t type) {
  // The longest result is "0x" with eight digits and the terminator, 11 characters. The cast makes
  // a negative type print as its 32-bit pattern: -1 gives 0xFFFFFFFF.
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(type));
  return text;
}

QJsonArray TextArray(const std::vector<std::string>& texts) {
  QJsonArray array;
  for (const auto& t : texts) array.append(ToQString(t));
  return array;
}

// Builds the machine-readable record for identify, and for an upgrade or verify that stops at an
// unusable unit. QJsonObject sorts its keys, so the order of the entries below does not decide the
// order in the output.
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
  // The call returns the status code and fills in the message, so it must run before the object is
  // built from both.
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

// The text counterpart of RecordJson. Values read from the unit mostly go through Shown before
// they reach the terminal.
void PrintRecord(const std::string& port, clsQVDeviceCommon& device) {
  const UnitInfo& info = device.unitInfo();
  std::string message;
  const int32_t status = device.propDeviceStatus(message);
  std::cout << device.propDeviceDescription() << " on " << port << '\n'
            << "  Mode                 " << ModeText(info.ExecMode) << '\n'
            << "  Unit ID              " << Shown(info.UnitID) << '\n'
            << "  Serial number        " << Shown(device.propSerialNumber()) << '\n'
            << "  Bootloader revision  " << Shown(info.IDCode) << '\n'
            << "  Software version     " << VersionText(info.SoftwareVersion) << "  (application "
            << info.ApplicationNumber << ")\n"
            << "  HAL version          " << VersionText(info.HALVersion) << '\n'
            << "  FFS version          " << VersionText(info.FFSVersion) << '\n'
            << "  Firmware             " << Shown(device.propCurrentVersions()) << '\n'
            << "  Calibration backup   "
            << (info.CalibrationSaved
                    ? Shown(GetAppFolder(AppFolderBackup) + "/" + info.UnitID + ".apf")
                    : std::string("not written"))
            << '\n'
            << "  Status               " << status << "  " << Shown(message) << '\n';
  if (!info.FlashFiles.empty()) std::cout << "  Flash files:\n";
  for (const auto& f : info.FlashFiles) {
    std::cout << "    " << HexId(f.FileType) << '/' << f.FileNumber << "  " << Shown(f.Title)
              << (f.Name.empty() ? "" : "  [" + Shown(f.Name) + "]") << '\n';
  }
  for (const auto& w : info.Warnings) std::cout << "  Warning: " << Shown(w) << '\n';
  for (const auto& e : info.Errors) std::cout << "  Error: " << Shown(e) << '\n';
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
  if (!IdentifyOnPort(session, port, error)) return Fail(error, args.has("--json"));
  if (args.has("--json")) {
    PrintJson(RecordJson(port, *session.device));
  } else {
    PrintRecord(port, *session.device);
  }
  // A unit that answered but cannot be used still gets its record printed; only the exit code
  // tells the difference.
  return Usable(*session.device) ? kExitOk : kExitFailure;
}

// The only state shared with the signal handler. volatile sig_atomic_t is the type the language
// lets a handler write, so the handler sets this flag and does nothing else.
volatile std::sig_atomic_t gCancel = 0;

void OnInterrupt(int) {
  gCancel = 1;
}

// Shows the upgrade's progress: a bar on a terminal, or one JSON object a report.
class CliController final : public UpgradeController {
 public:
  // Whether stdout is a terminal is asked once here, and the answer holds for the whole upgrade.
  explicit CliController(bool json) : json_(json), terminal_(isatty(STDOUT_FILENO)) {}
  ~CliController() override {
    // The bar leaves the cursor on its line, so a line end is due before other text. Without a
    // drawn bar there is nothing to end.
    if (!json_ && terminal_ && shown_) std::cout << '\n';
  }
  bool A_ReportUpgradeProgress(const std::string& title, const std::string& operation,
                               float percent) override {
    // JSON gets every report and a terminal redraws its bar, but plain piped output gets a line
    // only when the title changes: three reports under one title at 10, 20 and 30 percent print it
    // once.
    if (json_) {
      const QJsonObject report{{"title", ToQString(title)},
                               {"operation", ToQString(operation)},
                               {"percent", static_cast<double>(percent)}};
      // Compact form keeps each object on one line, and endl flushes it so that a reading program
      // can follow the progress live.
      std::cout << QJsonDocument(report).toJson(QJsonDocument::Compact).toStdString() << std::endl;
    } else if (terminal_) {
      DrawProgressBar(title, operation, percent);
      shown_ = true;
    } else if (title != lastTitle_) {
      std::cout << Shown(title) << std::endl;  // progress, so a reader of a pipe sees it now
    }
    lastTitle_ = title;
    // True asks the upgrade to cancel. Ctrl+C therefore takes effect at the next progress report
    // and not at the moment it is pressed.
    return gCancel != 0;
  }

 private:
  bool json_;
  bool terminal_;
  bool shown_ = false;
  std::string lastTitle_;
};

// The version folder as a version record.
bool LoadVersion(const std::string& folder, std::shared_ptr<clsFirmVersion>& version,
                 std::string& error) {
  int32_t image = 0;
  std::string releaseType;
  // A folder not named like a version can still be loaded; it just has no release type.
  if (!ParseVersionFolderName(BareName(folder), image, releaseType)) releaseType.clear();
  version = std::make_shared<clsFirmVersion>();
  if (!version->A_LoadVersionFromPath(folder, releaseType)) {
    // The record itself holds the reason for a failed load. version then points to that failed
    // record, so callers must stop on false.
    error = version->prop_CorruptionMessage();
    return false;
  }
  return true;
}

// Loads the version, identifies the unit on the port and assigns the version to it; prints the
// record when the unit cannot take it.
int PrepareUpgrade(const CliArgs& args, const CliCommand& command, PortSession& session,
                   std::shared_ptr<clsFirmVersion>& version) {
  // The checks run from cheap to costly: arguments, then the firmware folder, then the port. A
  // wrong folder is thus reported before the instrument is contacted at all. kExitOk tells the
  // caller to go on, and any other value is the exit code to return.
  if (args.positional.size() != 1) return UsageError(command, "expected one PORT");
  const std::string folder = args.value("--firmware");
  if (folder.empty()) return UsageError(command, "--firmware VERSIONDIR is required");
  const std::string port = args.positional[0];
  const bool json = args.has("--json");
  std::string error;
  if (!LoadVersion(folder, version, error)) {
    return Fail("Unable to use the firmware in " + folder + " - " + error, json);
  }
  if (!IdentifyOnPort(session, port, error)) return Fail(error, json);
  clsQVDeviceCommon& device = *session.device;
  if (!Usable(device)) {
    if (json) {
      // One compact line and not PrintJson, to fit the JSON Lines form of the upgrade's output.
      std::cout
          << QJsonDocument(RecordJson(port, device)).toJson(QJsonDocument::Compact).toStdString()
          << std::endl;
    } else {
      PrintRecord(port, device);
    }
    return kExitFailure;
  }
  // Model and ID code must both match. The model is compared first, so firmware for another model
  // is reported as such even when the ID codes differ too.
  if (version->prop_DeviceType() != device.propDeviceType()) {
    return Fail("Unable to use the firmware in " + folder + " - it is for a " +
                    DeviceTypeName(version->prop_DeviceType()) + " but the unit is a " +
                    DeviceTypeName(device.propDeviceType()),
                json);
  }
  if (version->prop_IDCode() != device.propDeviceIDCode()) {
    return Fail("Unable to use the firmware in " + folder + " - it is for ID code " +
                    version->prop_IDCode() + " but the unit's ID code is " +
                    device.propDeviceIDCode(),
                json);
  }
  // Must happen before AUpgradeUnit or AVerifyFirmware, which are not given a version by their
  // callers here.
  device.ASetFirmwareForUpgrade(version, false);
  return kExitOk;
}

int RunUpgrade(const CliArgs& args);
int RunVerify(const CliArgs& args);

const CliCommand kUpgrade{
    "upgrade",
    "PORT --firmware VERSIONDIR [--use-backup] [--json]",
    "Identify the instrument on PORT, upgrade it to the version folder and check the result; "
    "--use-backup writes the calibration backup already on disk back; --json reports progress "
    "as JSON Lines. Exit 0 only when the unit was updated successfully.",
    {"--firmware"},
    RunUpgrade};

const CliCommand kVerify{"verify",
                         "PORT --firmware VERSIONDIR [--json]",
                         "Identify the instrument on PORT and check its flash against the "
                         "version folder; exit 0 only when it matches.",
                         {"--firmware"},
                         RunVerify};

int RunUpgrade(const CliArgs& args) {
  PortSession session;
  std::shared_ptr<clsFirmVersion> version;
  if (int rc = PrepareUpgrade(args, kUpgrade, session, version); rc != kExitOk) return rc;
  const bool json = args.has("--json");
  // Cleared before the handler is installed, so that an interrupt arriving right after it is not
  // lost.
  gCancel = 0;
  // The handler is in place only while the unit is being upgraded. Before and after that, Ctrl+C
  // ends the program in the default way.
  std::signal(SIGINT, OnInterrupt);
  {
    // The inner scope destroys the controller, and so ends the bar's line, before the result is
    // printed.
    CliController controller(json);
    session.device->AUpgradeUnit(&controller, args.has("--use-backup") ? "UseBackupUPD" : "");
  }
  std::signal(SIGINT, SIG_DFL);
  clsQVDeviceCommon& device = *session.device;
  std::string message;
  const int32_t status = device.propDeviceStatus(message);
  // An upgrade ends ready to update only when the boot transfer was cancelled, and still
  // updating only when it was cancelled at the flash access; the status texts would not say so.
  const bool cancelled = status == kStatusReady || status == kStatusUpdating;
  if (cancelled) message = "Upgrade cancelled";
  if (json) {
    const QJsonObject result{{"status", status},
                             {"statusMessage", ToQString(message)},
                             {"cancelled", cancelled},
                             {"warnings", TextArray(device.unitInfo().Warnings)},
                             {"errors", TextArray(device.unitInfo().Errors)}};
    // The last line of the JSON output. It carries "status" where progress reports carry
    // "percent", so a reader can tell them apart.
    std::cout << QJsonDocument(result).toJson(QJsonDocument::Compact).toStdString() << std::endl;
  } else {
    std::cout << "Status " << status << "  " << Shown(message) << '\n';
    for (const auto& w : device.unitInfo().Warnings) std::cout << "Warning: " << Shown(w) << '\n';
    for (const auto& e : device.unitInfo().Errors) std::cout << "Error: " << Shown(e) << '\n';
  }
  // Every other final status, a cancelled upgrade included, gives the failure code.
  return status == kStatusUpdated ? kExitOk : kExitFailure;
}

int RunVerify(const CliArgs& args) {
  PortSession session;
  std::shared_ptr<clsFirmVersion> version;
  if (int rc = PrepareUpgrade(args, kVerify, session, version); rc != kExitOk) return rc;
  // Receives all differences as one string, with CR LF between them; both output forms split it
  // into single problems.
  std::string problems;
  const bool matches = session.device->AVerifyFirmware(problems);
  if (args.has("--json")) {
    QJsonArray list;
    // A match leaves the list empty, so "problems" is present as an array in either case.
    if (!matches) {
      for (const auto& p : Split(problems, kCrLf)) list.append(ToQString(p));
    }
    PrintJson(QJsonObject{{"matches", matches}, {"problems", list}});
    return matches ? kExitOk : kExitFailure;
  }
  if (!matches) {
    std::cout << Split(problems, kCrLf).size() << " problem(s):\n";
    for (const auto& p : Split(problems, kCrLf)) std::cout << "  " << Shown(p) << '\n';
    return kExitFailure;
  }
  std::cout << "The unit's flash matches " << Shown(args.value("--firmware")) << '\n';
  return kExitOk;
}

}  // namespace

// push_back copies the records, and the handlers they carry stay valid for the whole run.
void RegisterDeviceCommands(std::vector<CliCommand>& commands) {
  commands.push_back(kIdentify);
  commands.push_back(kUpgrade);
  commands.push_back(kVerify);
}

}  // namespace qv::cli
