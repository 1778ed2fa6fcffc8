// qvtool search, update and web check: the device search, the firmware selection, the update run
// and the web check of the program, with the terminal standing in for the main window.
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <iostream>
#include <map>

#include "app_folders.h"
#include "cli.h"
#include "controller.h"
#include "device_rows.h"
#include "device_types.h"
#include "firm_version.h"
#include "interrupt_watch.h"
#include "qt_http_client.h"
#include "qt_upgrade_workers.h"
#include "shown_text.h"
#include "sql_history_recorder.h"
#include "system_links.h"
#include "terminal.h"
#include "unit_info.h"
#include "web_address.h"
#include "web_download.h"

namespace qv::cli {
namespace {

QJsonArray TextArray(const std::vector<std::string>& texts) {
  QJsonArray array;
  for (const auto& t : texts) array.append(ToQString(t));
  return array;
}

// Compact form keeps the object on one line, as line breaks inside its strings are escaped. endl
// flushes each line, so a program reading the pipe sees progress as it happens.
void PrintJsonLine(const QJsonObject& object) {
  std::cout << QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString() << std::endl;
}

// The engine followed on a terminal: search lines and error displays on stderr, the update's
// progress as a bar per device (or JSON Lines); an interrupt presses Cancel at the next report.
class ConsoleProgress final : public EngineObserver {
 public:
  // The terminal test is made on stdout because the bar is drawn there; search lines and errors go
  // to stderr whatever the outcome.
  ConsoleProgress(std::function<void()> cancel, bool json)
      : cancel_(std::move(cancel)), json_(json), terminal_(isatty(STDOUT_FILENO)) {}
  // Ends a bar still on the screen, so that what follows starts on a line of its own.
  ~ConsoleProgress() override { EndBar(); }

  void OnEvent(const EngineEvent& event) override {
    if (const auto* e = std::get_if<events::ProgressChanged>(&event)) {
      CheckInterrupt();
      // A text repeated by consecutive reports is printed once. An empty text is remembered too,
      // so the same text is printed again after it.
      if (!json_ && !e->text.empty() && e->text != lastProgress_) {
        std::cerr << Shown(e->text) << '\n';
      }
      lastProgress_ = e->text;
    } else if (const auto* shown = std::get_if<events::ErrorShown>(&event)) {
      std::cerr << Shown(shown->title) << '\n' << ShownLines(shown->message);
    } else if (const auto* listed = std::get_if<events::DevicesListed>(&event)) {
      // Replaced as a whole: the keys are addresses, and an entry left from an earlier listing
      // could match a new device created at the same address.
      rows_.clear();
      for (const auto& row : listed->rows) rows_[row.device.get()] = row;
    } else if (const auto* current = std::get_if<events::CurrentUnitChanged>(&event)) {
      StartUnit(current->device);
    } else if (std::holds_alternative<events::DevicesCleared>(event)) {
      // Forgetting the unit makes StartUnit announce the next one even if it is the same device.
      current_.reset();
    } else if (const auto* progress = std::get_if<events::UnitProgress>(&event)) {
      CheckInterrupt();
      // A report without title and operation shows nothing, but it has already served as a chance
      // to notice Ctrl+C.
      if (progress->title.empty() && progress->operation.empty()) return;
      if (progress->onRow) {
        ShowRowStep(*progress);
      } else if (progress->device) {
        ShowStep(*progress);
      }
    }
  }

 private:
  void StartUnit(const DevicePtr& device) {
    // The same unit may be reported again; its heading is printed only when the unit changes.
    if (device == current_) return;
    // Before the heading, which would otherwise continue the previous unit's bar line.
    EndBar();
    current_ = device;
    // Cleared so that the new unit's first step is printed even when its title equals the last one
    // of the unit before.
    lastTitle_.clear();
    if (device && !json_) {
      // A device that is not in the last listing gets an empty row here, and its heading shows
      // blank fields.
      const DeviceRow& row = rows_[device.get()];
      std::cout << row.model << " " << Shown(row.serialNumber) << " on " << Shown(row.port) << '\n';
    }
  }
  // JSON gets a line per report and a terminal gets the bar redrawn. With stdout redirected, a
  // line appears only when the title changes: reports of 10, 20 and 30 percent under one title
  // give one line.
  void ShowStep(const events::UnitProgress& step) {
    if (json_) {
      PrintProgressLine(step);
    } else if (terminal_) {
      DrawProgressBar(step.title, step.operation, step.percent);
      barShown_ = true;
    } else if (step.title != lastTitle_) {
      std::cout << Shown(step.title) << '\n';
    }
    lastTitle_ = step.title;
  }
  // Devices upgraded at the same time: a JSON Line per report, else a line per step.
  void ShowRowStep(const events::UnitProgress& step) {
    if (json_) {
      // Reports of several devices arrive mixed, so the last title is kept per device. If A, B and
      // then A again report the same title, A and B get one line each; one title shared by all
      // would lose B's line.
      PrintProgressLine(step);
    } else if (std::string& last = rowTitles_[step.device.get()]; step.title != last) {
      const DeviceRow& row = rows_[step.device.get()];
      std::cout << Shown(row.port) << " " << Shown(row.serialNumber) << ": " << Shown(step.title)
                << '\n';
      last = step.title;
    }
  }
  // The flag stays set until another watch is created, so after Ctrl+C each further report that
  // reaches this check calls cancel_ again. The function must therefore bear repeated calls.
  void CheckInterrupt() {
    if (InterruptWatch::interrupted()) cancel_();
  }
  // The device may be busy on its own thread: what is printed of it is the snapshot of the
  // search.
  void PrintProgressLine(const events::UnitProgress& step) {
    const DeviceRow& row = rows_[step.device.get()];
    PrintJsonLine({{"port", ToQString(row.port)},
                   {"serialNumber", ToQString(row.serialNumber)},
                   {"title", ToQString(step.title)},
                   {"operation", ToQString(step.operation)},
                   {"percent", static_cast<double>(step.percent)}});
  }
  // The bar is drawn without a line end. Clearing the flag makes a second call print nothing.
  void EndBar() {
    if (barShown_) std::cout << '\n';
    barShown_ = false;
  }

  std::function<void()> cancel_;
  bool json_;
  bool terminal_;
  // Whether stdout stands at the end of a bar that has no line end yet.
  bool barShown_ = false;
  std::string lastProgress_;
  std::string lastTitle_;
  DevicePtr current_;
  // The rows of the last DevicesListed. The device addresses serve only as keys and are not
  // followed.
  std::map<const clsQVDevice*, DeviceRow> rows_;
  // The last title printed for each device of a parallel update; lastTitle_ serves the single
  // unit.
  std::map<const clsQVDevice*, std::string> rowTitles_;
};

// The controller on the real ports and clock, against the per-user database, with nothing
// automatic at its creation.
struct Session {
  // Fills the state from the options of all three commands, so it also asks for some that the
  // running command does not list. The console is built before the controller exists, which works
  // because its function looks at the controller only when called.
  explicit Session(const CliArgs& args)
      : json(args.has("--json")),
        prompts(args.has("--yes")),
        // While the controller is being released there is nothing left to cancel.
        console(
            [this] {
              // unique_ptr::reset stores null before it deletes, so a report sent while the
              // controller is released by reset finds nothing to cancel.
              if (controller) controller->BtnCancelClick();
            },
            json) {
    // The state starts from the defaults. Of the saved settings, this constructor uses only the
    // history database and the key setting, so a saved domain or version choice does not apply
    // here.
    SetDefaultSettings(state);
    state.AutoWebUpdate = 2;
    state.AutoLocateDevices = false;
    state.AutoUpdate = false;
    state.PortedAppData = true;
    state.VersionSelect = args.has("--interim") ? 1 : 0;
    state.UpdateInParallel = args.has("--parallel");
    if (args.has("--domain")) state.WebUpdateDomain = args.value("--domain");
    state.AllowPlainHttp = args.has("--allow-plain-http");
    // The station's own choices of settings.dat that hold on the command line too.
    const AppState saved = SavedSettings();
    state.HistoryDatabase = saved.HistoryDatabase;
    // The station's trusted keys hold for every import, also of the Imports folder at start.
    keysRead = UpdateKeySetting(args, saved, state.WebUpdatePublicKey, keyProblem);
  }
  // Must succeed before Search or WatchInterrupt, which use the controller without a check. The
  // keys are settled first because creating the controller may already import archives, and those
  // have to be held to the keys.
  bool Start(std::string& error) {
    if (!keysRead) {
      error = keyProblem;
      return false;
    }
    ScriptedPrompts folderPrompts;
    if (!CreateAllAppFolders(folderPrompts)) {
      // The text of the last box is the reason, so a failed creation must have shown at least one.
      error = folderPrompts.boxes().back().text;
      return false;
    }
    ControllerEnvironment env =
        MakeControllerEnvironment(state, prompts, links.clock, links.ports, &links.ftdi, nullptr);
    // The environment holds addresses of members of this Session, so the Session must stay where
    // it is and outlive the controller.
    env.http = &http;
    env.workers = &workers;
    env.history = &history;
    env.observers = {&console};
    controller = std::make_unique<clsQVUpdate>(std::move(env));
    return true;
  }
  void Search(const CliArgs& args) {
    controller->A_SearchForConnectedDevices(args.value("--ports"), args.value("--allowed"));
  }
  // Ctrl+C presses Cancel while the watch lives.
  std::unique_ptr<InterruptWatch> WatchInterrupt() {
    // Creating the watch clears the interrupted flag, and destroying it leaves the flag alone, so
    // the commands can still ask afterwards whether Ctrl+C was pressed.
    return std::make_unique<InterruptWatch>([this] { controller->BtnCancelClick(); });
  }

  bool json;
  AppState state;
  bool keysRead = true;
  std::string keyProblem;
  TerminalPrompts prompts;
  SystemLinks links;
  QtHttpClient http;
  QtUpgradeWorkers workers;
  ProgramHistoryRecorder history{state};
  ConsoleProgress console;
  // Declared last so that it is destroyed first: it works with the links, client, workers,
  // recorder and console above until its end.
  std::unique_ptr<clsQVUpdate> controller;
};

// Built from the device as it is now, not from the snapshot that ConsoleProgress keeps, so a call
// after the update gives the new status. It is used between the runs of the engine, not during
// them.
QJsonObject DeviceJson(clsQVUpdate& controller, const DevicePtr& device) {
  const DeviceRow row = MakeDeviceRow(device, controller.DevicePort(device.get()));
  return {{"model", ToQString(row.model)},
          {"port", ToQString(row.port)},
          {"serialNumber", ToQString(row.serialNumber)},
          {"unitId", ToQString(row.unitId)},
          {"currentFirmware", ToQString(row.currentVersions)},
          {"status", row.status},
          {"statusMessage", ToQString(row.statusMessage)},
          {"selected", row.selected},
          {"selectedVersion", ToQString(row.selectedVersion)},
          {"warnings", TextArray(row.warnings)},
          {"errors", TextArray(row.errors)}};
}

void PrintDeviceRow(clsQVUpdate& controller, const DevicePtr& device) {
  const DeviceRow row = MakeDeviceRow(device, controller.DevicePort(device.get()));
  const std::string& version = row.selectedVersion;
  std::cout << row.model << "  " << Shown(row.port) << "  " << Shown(row.serialNumber) << "  "
            << Shown(row.unitId) << "  " << Shown(row.currentVersions) << "  "
            << Shown(StatusText(row.status, row.statusMessage, StatusWording::Console))
            << (version.empty()
                    ? ""
                    : "  -> " + Shown(version) + (row.selected ? "" : " (not selected)"))
            << '\n';
}

// One instance of the error log as the error log window lists it.
void PrintErrorEntry(const ErrorLog& log, int32_t i) {
  LogTime time{};
  int32_t count = 0;
  const std::string title = log.A_GetErrorInfo(i, time, count);
  std::cerr << LogDateText(time) << " - " << Shown(title) << '\n';
  // Messages are numbered from 1 to count, as the entries themselves are numbered from 1.
  for (int32_t m = 1; m <= count; ++m) std::cerr << "  " << Shown(log.A_GetErrorMsgs(i, m)) << '\n';
}

void PrintErrorLog(const ErrorLog& log) {
  for (int32_t i = 1; i <= log.prop_NumErrors(); ++i) PrintErrorEntry(log, i);
}

// Declared ahead because each command below points to its function, and each function names its
// command in usage errors.
int RunSearch(const CliArgs& args);
int RunUpdate(const CliArgs& args);
int RunWebCheck(const CliArgs& args);

// The last list names the options that the usage text shows with a value; --json stands alone and
// is not in it.
const CliCommand kSearch{
    "search",
    "[--ports COM3,COM4,USB] [--allowed QV-3310,...] [--json]",
    "Search the ports (default COM1 to COM16 and USB) for instruments, identify them and "
    "select the newest firmware of the database for each; one row per device. Exit 0 when at "
    "least one device was found and every unit that answered was identified.",
    {"--ports", "--allowed"},
    RunSearch};

const CliCommand kUpdate{
    "update",
    "[--ports ...] [--allowed ...] [--interim] [--use-backup] [--parallel] [--yes] [--json]",
    "Search, select (--interim allows experimental firmware) and update every selected device, "
    "with progress (JSON Lines with --json); --parallel updates them all at the same time, one "
    "thread each; --yes answers the experimental-firmware warning. Ctrl+C during the search "
    "touches no unit. "
    "The error log is printed at the end and written to errors.txt. Exit 0 only when every "
    "selected device was updated successfully.",
    {"--ports", "--allowed"},
    RunUpdate};

const CliCommand kWebCheck{
    "web check",
    "[--domain HOST] [--allow-plain-http] [--public-key FILE] [--json]",
    "Check the web update domain (default the settings' default) for new firmware and a newer "
    "release of the program, download and import what is new; prints the downloads, the newer "
    "release and the error log. A domain written as http://HOST is reached only with "
    "--allow-plain-http. With --public-key (a minisign .pub file) or WebUpdatePublicKey in "
    "settings.dat, versions.txt and every archive must carry a signature by that key. Exit 1 "
    "only when this check failed.",
    {"--domain", "--public-key"},
    RunWebCheck};

// A unit that answered the search but could not be identified: its record holds the errors.
bool Unidentified(clsQVDevice& device) {
  std::string message;
  // Only the status decides; the message is filled because the call asks for a place to put it.
  return device.propDeviceStatus(message) == kStatusErrors;
}

// Names each unit the search could not identify, with its errors, on stderr.
void ReportUnidentified(clsQVUpdate& controller) {
  for (const auto& d : controller.Devices()) {
    if (!Unidentified(*d)) continue;
    std::vector<std::string> warnings, errors;
    d->AGetWarningsAndErrors(warnings, errors);
    // Written to stderr, so that with --json stdout still holds nothing but JSON.
    std::cerr << "The unit on " << Shown(controller.DevicePort(d.get()))
              << " answered but could not be identified\n";
    for (const auto& e : errors) std::cerr << "  Error: " << Shown(e) << '\n';
  }
}

// One such unit is enough to make a search or an update fail, even when the other units were fine.
bool AnyUnidentified(clsQVUpdate& controller) {
  const auto& devices = controller.Devices();
  return std::any_of(devices.begin(), devices.end(),
                     [](const DevicePtr& d) { return Unidentified(*d); });
}

// The last JSON Line of an update: how it ended and its exit code.
int Outcome(bool json, const std::string& result, int exitCode) {
  // Prints only with --json, and hands the exit code back so that a caller can report and return
  // in one statement.
  if (json) PrintJsonLine({{"result", ToQString(result)}, {"exitCode", exitCode}});
  return exitCode;
}

int RunSearch(const CliArgs& args) {
  if (!args.positional.empty()) return UsageError(kSearch, "unexpected argument");
  Session session(args);
  std::string error;
  if (!session.Start(error)) return Fail(error);
  {
    // The watch ends with the search. After that Ctrl+C has its default effect again and ends the
    // program while the results are being printed.
    const auto watch = session.WatchInterrupt();
    session.Search(args);
  }
  clsQVUpdate& c = *session.controller;
  if (session.json) {
    QJsonArray rows;
    for (const auto& d : c.Devices()) rows.append(DeviceJson(c, d));
    PrintJson(rows);
  } else {
    for (const auto& d : c.Devices()) PrintDeviceRow(c, d);
    if (c.Devices().empty()) std::cerr << "No devices found\n";
  }
  ReportUnidentified(c);
  // Asked only after the output, so an interrupted search still lists the devices it had found.
  if (InterruptWatch::interrupted()) return kExitInterrupted;
  // Three devices of which one was not identified give kExitFailure, as does an empty list.
  return c.Devices().empty() || AnyUnidentified(c) ? kExitFailure : kExitOk;
}

int RunUpdate(const CliArgs& args) {
  if (!args.positional.empty()) return UsageError(kUpdate, "unexpected argument");
  Session session(args);
  std::string error;
  if (!session.Start(error)) return Fail(error);
  // Held from the search to the end of the run, so Ctrl+C pressed between the search and the
  // update is not lost: the check before the update sees the flag.
  const auto watch = session.WatchInterrupt();
  session.Search(args);
  clsQVUpdate& c = *session.controller;
  if (c.Devices().empty()) {
    std::cerr << "No devices found\n";
    // An interrupted search that found nothing keeps this result text, but its exit code tells of
    // the interrupt.
    return Outcome(session.json, "No devices found",
                   InterruptWatch::interrupted() ? kExitInterrupted : kExitFailure);
  }
  ReportUnidentified(c);
  // Copied before the update, so the report at the end covers the units that were selected at the
  // start, whatever the run does to the selection.
  DeviceList selected;
  for (const auto& d : c.Devices()) {
    if (d->propSelectedForUpdate()) selected.push_back(d);
    // Unidentified units get their JSON Line here, ahead of the progress lines; the selected ones
    // get theirs after the update.
    if (session.json && Unidentified(*d)) PrintJsonLine(DeviceJson(c, d));
  }
  // Interrupted during the search: no unit is touched.
  if (InterruptWatch::interrupted()) {
    if (!session.json) std::cout << "Cancelled\n";
    return Outcome(session.json, "Cancelled", kExitInterrupted);
  }
  const bool unidentified = AnyUnidentified(c);
  // An empty selection does not end the run: the update is still called, and the error log is
  // still printed.
  if (selected.empty() && !session.json) std::cout << "Nothing to update\n";
  bool canceled = false;
  c.A_UpdateDevices(args.has("--use-backup") ? "UseBackupUPD" : "", &canceled);
  if (session.prompts.declined()) {
    std::cerr << "The interim firmware was declined, so no unit was updated; --yes confirms it\n";
  }
  // Starts from what rules out success for the whole run; the loop below can only turn it to
  // false. With nothing selected the loop does not run, so the value stays true and the exit code
  // is kExitOk.
  bool allUpdated = !canceled && !session.prompts.declined() && !unidentified;
  for (const auto& d : selected) {
    std::string message;
    // After the first unit that was not updated the status is no longer asked for, but the
    // remaining units are still printed.
    allUpdated = allUpdated && d->propDeviceStatus(message) == kStatusUpdated;
    if (session.json) {
      PrintJsonLine(DeviceJson(c, d));
    } else {
      PrintDeviceRow(c, d);
    }
  }
  if (canceled && !session.json) std::cout << "Cancelled\n";
  PrintErrorLog(c.Errors());
  // Released before the outcome is printed, so errors.txt is written by the time a reader gets the
  // last JSON Line. From here on c refers to a controller that is gone and must not be used.
  session.controller.reset();  // the teardown writes errors.txt
  // The first match wins, so a cancelled run says "Cancelled" even if a unit was also
  // unidentified. The empty selection has to come before allUpdated, which is true for it as well.
  const std::string result = canceled                     ? "Cancelled"
                             : session.prompts.declined() ? "Interim firmware declined"
                             : unidentified               ? "Unit not identified"
                             : selected.empty()           ? "Nothing to update"
                             : allUpdated                 ? "Updated"
                                                          : "Failed";
  return Outcome(session.json, result,
                 canceled     ? kExitInterrupted
                 : allUpdated ? kExitOk
                              : kExitFailure);
}

// Each archive of the last web check: downloaded and imported, downloaded and not imported (with
// why), or not downloaded; as JSON objects, else as lines on stdout.
QJsonArray ReportDownloads(clsQVUpdate& c, bool json) {
  const frm_WebDownload& queue = c.WebDownload();
  QJsonArray downloads;
  for (int32_t i = 1; i <= queue.prop_NumDownloadFiles(); ++i) {
    if (queue.prop_DownloadedFileName(i).empty()) continue;  // versions.txt itself
    std::string message;
    const bool done = queue.prop_DownloadFileStatus(i, message) == kDownloadDone;
    // Import failures are kept under the number of the download, so the same i finds both.
    const auto failure = c.WebImportFailures().find(i);
    const bool imported = done && failure == c.WebImportFailures().end();
    // The download itself went well, so the reason shown is that of the import.
    if (done && !imported) message = failure->second;
    if (json) {
      downloads.append(QJsonObject{{"url", ToQString(queue.prop_DownloadURL(i))},
                                   {"file", ToQString(queue.prop_DownloadedFileName(i))},
                                   {"downloaded", done},
                                   {"imported", imported},
                                   {"error", ToQString(message)}});
    } else {
      std::cout << (imported ? "Downloaded and imported "
                    : done   ? "Downloaded but not imported "
                             : "Failed to download ")
                << Shown(queue.prop_DownloadURL(i)) << (imported ? "" : ": " + Shown(message))
                << '\n';
    }
  }
  // Stays empty without --json, since the lines have been printed already.
  return downloads;
}

int RunWebCheck(const CliArgs& args) {
  if (!args.positional.empty()) return UsageError(kWebCheck, "unexpected argument");
  Session session(args);
  std::string error;
  if (!session.Start(error)) return Fail(error);
  clsQVUpdate& c = *session.controller;
  // Only this check's entries count: the start-up may have logged its own.
  const int32_t logged = c.Errors().prop_NumErrors();
  {
    // The watch covers only the check, so the report below runs with the default effect of Ctrl+C.
    const auto watch = session.WatchInterrupt();
    c.CheckWebForUpdates();
  }
  if (InterruptWatch::interrupted()) return kExitInterrupted;  // as Cancel: no message
  const QJsonArray downloads = ReportDownloads(c, session.json);
  const frm_WebDownload& queue = c.WebDownload();
  // With 2 entries logged by the start-up and 5 now, this check has 3 failures, and the loop at
  // the end prints entries 3 to 5.
  const int32_t failures = c.Errors().prop_NumErrors() - logged;
  const std::string& newer = c.NewVersionText();
  if (session.json) {
    PrintJson(QJsonObject{{"downloads", downloads},
                          {"newerRelease", ToQString(newer)},
                          {"newerReleaseInfo", ToQString(c.NewVersionInfoURL())},
                          {"newerReleaseDownload", ToQString(c.NewVersionDownloadURL())},
                          {"failures", failures}});
  } else {
    // versions.txt takes one place in the queue, so a count of 1 means that no archive was
    // fetched.
    if (queue.prop_NumDownloadFiles() <= 1 && failures == 0) std::cout << "Nothing new\n";
    if (!newer.empty()) {
      std::cout << "Version " << Shown(newer) << " of this program is available: "
                << Shown(WebUrl(session.state.WebUpdateDomain, c.NewVersionInfoURL())) << "  "
                << Shown(WebUrl(session.state.WebUpdateDomain, c.NewVersionDownloadURL())) << '\n';
    }
  }
  for (int32_t i = logged + 1; i <= c.Errors().prop_NumErrors(); ++i)
    PrintErrorEntry(c.Errors(), i);
  // The log and the queue belong to the controller, so it is released after their last use. The
  // number of failures is a copy and still decides the exit code; a newer release does not affect
  // it.
  session.controller.reset();
  return failures == 0 ? kExitOk : kExitFailure;
}

}  // namespace

void RegisterUpdateCommands(std::vector<CliCommand>& commands) {
  commands.push_back(kSearch);
  commands.push_back(kUpdate);
  commands.push_back(kWebCheck);
}

}  // namespace qv::cli
