// qvtool history: the update attempts the history holds, as rows, JSON or CSV.
#include <cstdio>
#include <iostream>

#include "cli.h"
#include "history_text.h"
#include "shown_text.h"
#include "sql_history_recorder.h"

namespace qv::cli {
namespace {

int RunHistory(const CliArgs& args);

const CliCommand kHistory{
    "history",
    "[--serial S] [--unit-id ID] [--since DATE] [--station NAME] [--json | --csv]",
    "List the update attempts of the update history, oldest first: all of them, or those of a "
    "serial number, a unit ID, a station, or since a date (2024-05-01, 2024-05-01T08:30 in "
    "local time, or ending with Z in UTC). The history is the shared one when QVUPDATE_HISTORY "
    "or the HistoryDatabase setting names it (what waits in the local queue is sent first), else "
    "history.sqlite in the per-user folder. --json writes an array of objects, --csv a table.",
    {"--serial", "--unit-id", "--since", "--station"},
    RunHistory};

// Written in pieces: a listing of many records never waits for all of them.
class Output {
 public:
  // A piece is added whole before the size is tested, so the buffer may grow past 64 KiB by the
  // length of that piece but is never split inside it.
  void Add(const std::string& text) {
    buffer_ += text;
    if (buffer_.size() >= kChunk) Flush();
  }
  // Lets the JSON and CSV writers append in place. This goes past the size test in Add, so whoever
  // uses it must test the size afterwards.
  std::string& Buffer() { return buffer_; }
  // Nothing calls this on destruction, so the last piece needs an explicit call at the end of the
  // listing.
  void Flush() {
    std::fwrite(buffer_.data(), 1, buffer_.size(), stdout);
    buffer_.clear();
  }

  static constexpr size_t kChunk = 1 << 16;

 private:
  std::string buffer_;
};

std::string Row(const AttemptRecord& r) {
  std::string row = r.startTime + "  " + Shown(r.station) + "  " + Shown(r.model) + "  " +
                    Shown(r.serialNumber) + "  " + Shown(r.unitId) + "  " + Shown(r.port) + "  " +
                    Shown(r.fromRelease) + " -> " + Shown(r.toRelease) + "  " +
                    std::to_string(r.status) + " " + Shown(r.statusMessage) + '\n';
  // Each error of the attempt follows on its own indented line, so one record can take several
  // lines.
  for (const auto& line : r.errors) row += "  " + Shown(line) + '\n';
  return row;
}

int RunHistory(const CliArgs& args) {
  if (!args.positional.empty()) return UsageError(kHistory, "unexpected argument");
  if (args.has("--json") && args.has("--csv")) {
    return UsageError(kHistory, "--json and --csv exclude each other");
  }
  HistoryFilter filter;
  filter.serialNumber = args.value("--serial");
  filter.unitId = args.value("--unit-id");
  filter.station = args.value("--station");
  // Parsed only when the option was given; otherwise filter.since keeps its initial value.
  if (args.has("--since") && !HistoryTimeFromDate(args.value("--since"), filter.since)) {
    return UsageError(kHistory, "--since takes a date such as 2024-05-01 or 2024-05-01T08:30");
  }
  SqlHistoryRecorder history(ProgramHistorySetup(SavedSettings().HistoryDatabase));
  std::string error;
  HistoryStore* store = history.ListingStore(error);
  // A missing store is a failure only when it comes with a reason. Without one there is simply no
  // history to read, and the listing goes on with no records.
  if (!store && !error.empty()) return Fail("The update history cannot be read - " + error);

  Output out;
  size_t count = 0;
  const bool json = args.has("--json"), csv = args.has("--csv");
  if (json) out.Add("[");
  // The header is written before any record is read, so an empty history still gives a valid
  // table.
  if (csv) out.Add(AttemptCsvHeader());
  const bool read = !store || store->ForEachAttempt(
                                  filter,
                                  [&](const AttemptRecord& r) {
                                    if (json) {
                                      // The separator goes in front of each record, which avoids a
                                      // trailing comma: two records give "[", newline, first,
                                      // comma, newline, second, and then the closing bracket on
                                      // its own line.
                                      out.Add(count == 0 ? "\n" : ",\n");
                                      AppendAttemptJson(r, out.Buffer());
                                    } else if (csv) {
                                      AppendAttemptCsv(r, out.Buffer());
                                    } else {
                                      out.Add(Row(r));
                                    }
                                    ++count;
                                    // Needed for the JSON and CSV branches, which append to the
                                    // buffer directly.
                                    if (out.Buffer().size() >= Output::kChunk) out.Flush();
                                  },
                                  error);
  // Without records the result is "[]" on one line.
  if (json) out.Add(count == 0 ? "]\n" : "\n]\n");
  // Comes before the read result is tested, so records received before a failure are still written
  // and the array is closed; the error and exit code then report the failure.
  out.Flush();
  if (!read) return Fail("The update history cannot be read - " + error);
  // Goes to stderr, so stdout stays empty for a script. JSON and CSV already show an empty result
  // in their own form.
  if (count == 0 && !json && !csv) std::cerr << "No update attempts recorded\n";
  return kExitOk;
}

}  // namespace

void RegisterHistoryCommands(std::vector<CliCommand>& commands) {
  commands.push_back(kHistory);
}

}  // namespace qv::cli
