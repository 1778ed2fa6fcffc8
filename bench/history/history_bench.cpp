// The cost of the update history:
// 1. what recording adds to an update: one update of an emulated QV-3310 by `qvtool update`
//    (qvsim with wire timing) against the time the recorder takes for what that update records
//    (the unit seen, the attempt's start and end with its calibration digests), on SQLite and on
//    a throw-away PostgreSQL cluster;
// 2. `qvtool history --json` of 100,000 attempts against `sqlite3 -json` listing the same table.
// Each as min/median/max. Usage: bench_history [REPEATS] (default 5)
#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "history_store.h"
#include "pg_cluster.h"
#include "run_program.h"
#include "sim_bed.h"
#include "sql_history_recorder.h"
#include "temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Spread {
  double min, median, max;
};

// Takes a copy, so sorting leaves the caller's order alone. The list must not be empty. For an
// even count the median is the upper of the two middle values: with 200 times it is index 100, the
// 101st smallest.
Spread Of(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {values.front(), values[values.size() / 2], values.back()};
}

// Fractional milliseconds, so that a recording shorter than one millisecond does not round to
// zero.
double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

void Print(const char* what, const Spread& s) {
  std::printf("%-44s %10.2f %10.2f %10.2f ms\n", what, s.min, s.median, s.max);
}

// One update's wall time, from the first progress report to the result row.
bool UpdateTimes(int repeats, std::vector<double>& times) {
  for (int r = 0; r < repeats; ++r) {
    // Each repeat starts its own bed, so no update runs on a unit that an earlier repeat has
    // already updated.
    qv::test::SimBed bed;
    if (!bed.Start({qv::test::SimBed::Unit(1, 1)}, {"--wire-timing"})) return false;
    // A default-constructed time point means "not seen yet". The callback sets each one only while
    // it still has that value, so later output containing the same text does not move it.
    Clock::time_point firstReport{}, row{};
    const auto result = bed.Run(
        QVTOOL_PATH, {"update", "--ports", bed.Ports(), "--json"},
        [&](int, const std::string& out) {
          if (firstReport == Clock::time_point{} && out.find("\"title\"") != std::string::npos) {
            firstReport = Clock::now();
          }
          if (row == Clock::time_point{} && out.find("\"statusMessage\"") != std::string::npos) {
            row = Clock::now();
          }
        });
    bed.Stop();
    // An exit code of 0 is not enough: without a result row there is no end time to measure to.
    if (result.exitCode != 0 || row == Clock::time_point{}) {
      std::fprintf(stderr, "qvtool update failed:\n%s\n", result.err.c_str());
      return false;
    }
    // Counting between the two outputs leaves out the program's start before the first report and
    // its shutdown after the row.
    times.push_back(Ms(row - firstReport));
  }
  return true;
}

// What one update records, `count` times, each timed.
std::vector<double> RecordingTimes(const std::string& folder, const std::string& shared,
                                   int count) {
  qv::HistorySetup setup;
  // The local path is set in both uses; main passes the cluster's address as the shared one only
  // for the PostgreSQL figures.
  setup.localPath = folder + "/history.sqlite";
  setup.sharedAddress = shared;
  setup.station = "bench";
  setup.user = "bench";
  // Constructed before any clock starts and kept for all the rounds, so its construction is in
  // none of the times.
  qv::SqlHistoryRecorder recorder(setup);
  const std::string backup = folder + "/10A3F00000000001.apf";
  std::string calibration;
  // 200 items of two lines each, 4,290 bytes in all. The same text serves as the backup file and,
  // later, as the calibration read back, so before and after agree.
  for (int i = 0; i < 200; ++i) calibration += std::to_string(i) + ",-1,2,8\r\n1.234567\r\n";
  FILE* f = std::fopen(backup.c_str(), "wb");
  std::fwrite(calibration.data(), 1, calibration.size(), f);
  std::fclose(f);
  std::vector<double> times;
  for (int i = 0; i < count; ++i) {
    // Built anew in each round, because the release and the read-back calibration are filled in
    // between the attempt's start and its end.
    qv::UnitFacts unit{"QV-3310", "SN1001", "10A3F00000000001", "0001", "COM1", "10", "v10",
                       backup,    ""};
    const auto start = Clock::now();
    std::string trouble = recorder.UnitSeen(unit);
    trouble += recorder.AttemptStarted(unit);
    unit.release = "103";
    unit.calibrationReadBack = calibration;
    trouble += recorder.AttemptFinished(unit, {4, "Updated successfully", {}});
    // The time is taken before trouble is printed, so writing to stderr is not counted. A round
    // with trouble still keeps its time.
    times.push_back(Ms(Clock::now() - start));
    if (!trouble.empty()) std::fprintf(stderr, "%s\n", trouble.c_str());
  }
  return times;
}

bool FillHistory(const std::string& path, int count) {
  std::string error;
  auto store = qv::HistoryStore::OpenSqlite(path, error);
  if (!store) return false;
  // All records are built in memory first and handed to the store in a single call.
  std::vector<qv::AttemptRecord> records;
  for (int n = 0; n < count; ++n) {
    qv::AttemptRecord r;
    char id[40];
    // The zero-padded number keeps the ids unique and makes their text order the order of n: 42
    // ends in 000000000042. The 36 characters and the terminator fit in the 40 bytes.
    std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", n);
    r.id = id;
    // Every attempt has the same start time, so a listing sorted by start time and then id is in
    // effect sorted by id.
    r.startTime = "2024-05-01T08:00:00.000Z";
    r.endTime = "2024-05-01T08:02:10.000Z";
    r.station = "station-" + std::to_string(n % 8);
    r.user = "operator";
    r.model = "QV-3310";
    r.serialNumber = "SN" + std::to_string(100000 + n);
    // Adding n to an eleven-digit base keeps every unit id at 16 characters, the length of the id
    // used in RecordingTimes.
    r.unitId = "10A3F" + std::to_string(10000000000LL + n);
    r.idCode = "0001";
    r.port = "COM" + std::to_string(1 + n % 16);
    r.fromRelease = "10";
    r.fromVersion = "SW 1.00, HAL 1.00, FFS 1.00";
    r.toRelease = "103";
    r.toVersion = "SW 1.03, HAL 1.00, FFS 1.00";
    // Every tenth attempt, from n = 0 on, is a failure with status 5 and one error text: 10,000 of
    // the 100,000.
    r.status = n % 10 ? 4 : 5;
    r.statusMessage = n % 10 ? "Updated successfully" : "Error(s) detected!";
    if (n % 10 == 0) r.errors = {"Error: Unable to load primary application - no answer"};
    r.calibrationBefore = std::string(64, 'a');
    r.calibrationAfter = std::string(64, 'a');
    records.push_back(std::move(r));
  }
  return store->AddAttempts(records, error);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // Text that is not a number gives 0 and is raised to 1, so the lists passed to Of hold at least
  // one time.
  const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  std::printf("%-44s %10s %10s %10s\n", "", "min", "median", "max");

  std::vector<double> update;
  // At most three updates are run, however many repeats are asked for; the full number applies to
  // the listings below.
  if (!UpdateTimes(std::min(repeats, 3), update)) return 1;
  const Spread u = Of(update);
  Print("one update (qvtool, qvsim wire timing)", u);
  qv::test::TempDir sqliteFolder;
  const Spread s = Of(RecordingTimes(sqliteFolder.str(), "", 200));
  Print("its records, SQLite", s);
  qv::test::PgCluster cluster;
  // Stays zero when no cluster is ready; the summary line then shows 0.000 % for PostgreSQL, which
  // means not measured.
  Spread p{0, 0, 0};
  if (cluster.Ready()) {
    qv::test::TempDir queueFolder;
    p = Of(RecordingTimes(queueFolder.str(), cluster.Uri(), 200));
    Print("its records, PostgreSQL (Unix socket)", p);
  } else {
    std::printf("no PostgreSQL cluster: %s\n", cluster.Problem().c_str());
  }
  // Shares of a whole update: a 2 ms recording against a 40,000 ms update prints as 0.005 %.
  std::printf("recording / update (medians): SQLite %.3f %%, PostgreSQL %.3f %%\n\n",
              100 * s.median / u.median, 100 * p.median / u.median);

  qv::test::TempDir data;
  // qvtool is given only XDG_DATA_HOME, not this path, so the folder and file name here must match
  // what it looks for below that variable.
  const std::string folder = data.str() + "/Veltrane/qvUpdate";
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/history.sqlite";
  if (!FillHistory(path, 100000)) return 1;
  std::vector<double> tool, sqlite;
  size_t toolBytes = 0, sqliteBytes = 0;
  for (int r = 0; r < repeats; ++r) {
    auto start = Clock::now();
    const auto listed =
        qv::test::RunProgram(QVTOOL_PATH, {"history", "--json"},
                             {{"XDG_DATA_HOME", data.str()}, {"QVUPDATE_HISTORY", ""}});
    tool.push_back(Ms(Clock::now() - start));
    toolBytes = listed.out.size();
    start = Clock::now();
    // Like the qvtool figure, this covers a whole process from start to exit. It opens the same
    // file that qvtool is to list.
    const auto reference = qv::test::RunProgram(
        "/usr/bin/sqlite3", {"-json", path, "SELECT * FROM attempts ORDER BY start_time, id"});
    sqlite.push_back(Ms(Clock::now() - start));
    sqliteBytes = reference.out.size();
    // Checked after both times are taken; one failed listing ends the benchmark, so no ratio is
    // printed from partial output.
    if (listed.exitCode != 0 || reference.exitCode != 0) {
      std::fprintf(stderr, "listing failed:\n%s%s\n", listed.err.c_str(), reference.err.c_str());
      return 1;
    }
  }
  const Spread t = Of(tool), q = Of(sqlite);
  Print("qvtool history --json, 100,000 attempts", t);
  Print("sqlite3 -json, the same table", q);
  std::printf("qvtool / sqlite3 (medians): %.2f  (output %zu and %zu bytes)\n", t.median / q.median,
              toolBytes, sqliteBytes);
  return 0;
}
