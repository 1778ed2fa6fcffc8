/*
 * Records update attempts and unit sightings, and decides for each record which store takes it. An
 * attempt is held in memory by port from its start to its finish; finished attempts and sightings
 * then go through Keep. Without a shared address Keep writes to the local store; with one it goes
 * through WithShared, which empties the local queue first, and falls back to that queue on
 * failure. Both stores are opened on first need and kept open. Failures come back as message
 * texts, which Tell limits to one until a record is written where it belongs again.
 */
#include "sql_history_recorder.h"

#include <pwd.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>
#include <QSysInfo>
#include <QUuid>
#include <cstdlib>
#include <filesystem>

#include "app_folders.h"
#include "history_text.h"
#include "text.h"

namespace qv {

namespace {

std::string Sha256Hex(const QByteArray& bytes) {
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
}

// "" when there is no such file: the unit had no backup.
std::string FileSha256(const std::string& path) {
  if (path.empty()) return "";
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return "";
  QCryptographicHash hash(QCryptographicHash::Sha256);
  hash.addData(&file);
  return hash.result().toHex().toStdString();
}

// An unset variable and an empty one look the same to the callers, so both lead to the fallback.
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Goes by the effective user id; the USER variable counts only when that id has no password entry.
std::string UserName() {
  if (const passwd* entry = getpwuid(geteuid()); entry && entry->pw_name) return entry->pw_name;
  return Environment("USER");
}

bool Add(HistoryStore& store, const AttemptRecord& record, std::string& error) {
  return store.AddAttempts({record}, error);
}

bool Add(HistoryStore& store, const UnitSighting& sighting, std::string& error) {
  return store.AddSightings({sighting}, error);
}

}  // namespace

HistorySetup ProgramHistorySetup(const std::string& historyDatabaseSetting) {
  HistorySetup setup;
  setup.localPath = JoinPath(GetAppFolder(AppFolderBase), "history.sqlite");
  setup.sharedAddress = Environment("QVUPDATE_HISTORY");
  if (setup.sharedAddress.empty()) {
    setup.sharedAddress = TrimSpaces(historyDatabaseSetting);
    // Set even when the setting is blank, which does no harm: the recorder's constructor returns
    // on an empty address before it looks at the flag.
    setup.sharedFromSettings = true;
  }
  setup.station = Environment("QVUPDATE_STATION");
  if (setup.station.empty()) setup.station = QSysInfo::machineHostName().toStdString();
  setup.user = UserName();
  return setup;
}

// A bad address does not make construction fail. The reason is kept in addressError_, Shared
// returns it on each call, and records therefore go to the local queue.
SqlHistoryRecorder::SqlHistoryRecorder(HistorySetup setup) : setup_(std::move(setup)) {
  if (setup_.sharedAddress.empty()) return;
  std::string error;
  if (!ParseHistoryAddress(setup_.sharedAddress, address_, error)) {
    addressError_ = "the history database address cannot be read: " + error;
  } else if (setup_.sharedFromSettings && !address_.password.empty()) {
    addressError_ =
        "the HistoryDatabase setting holds a password; settings.dat is no place for one: give "
        "it through a password file (PGPASSFILE) or a service file";
  }
}

SqlHistoryRecorder::~SqlHistoryRecorder() = default;

// Only Keep clears told_, after a record has reached its proper store; a successful SendQueued
// leaves it set.
std::string SqlHistoryRecorder::Tell(const std::string& message) {
  if (told_) return "";
  told_ = true;
  return message;
}

// A failed open leaves local_ null, so the next call tries again; there is no waiting time as in
// Shared.
HistoryStore* SqlHistoryRecorder::Local(std::string& error) {
  if (!local_) local_ = HistoryStore::OpenSqlite(setup_.localPath, error);
  return local_.get();
}

HistoryStore* SqlHistoryRecorder::Shared(std::string& error) {
  if (!addressError_.empty()) {
    error = addressError_;
    return nullptr;
  }
  if (!shared_) {
    // Avoids a slow connection attempt for each record while the server is away. With the default
    // 60000 ms, a failure at 12:00:00 makes calls before 12:01:00 fail at once. A store that is
    // already open is returned without this check.
    if (setup_.now() < sharedDownUntil_) {
      error = "it failed a short while ago";
      return nullptr;
    }
    shared_ = HistoryStore::OpenPostgres(address_, error);
    if (!shared_) sharedDownUntil_ = setup_.now() + setup_.retryAfter;
  }
  return shared_.get();
}

bool SqlHistoryRecorder::SendQueue(HistoryStore& shared, std::string& error) {
  // No open store and no file means there is no queue; opening the store here would create the
  // file for nothing.
  if (!local_ && !std::filesystem::exists(setup_.localPath)) return true;
  HistoryStore* local = Local(error);
  if (!local) return false;
  std::vector<AttemptRecord> attempts;
  std::vector<UnitSighting> sightings;
  if (!local->Attempts({}, attempts, error) || !local->Sightings(sightings, error)) return false;
  // Sent first, removed after: a record sent twice is stored once (its id is unique).
  if (!attempts.empty()) {
    std::vector<std::string> ids;
    for (const auto& a : attempts) ids.push_back(a.id);
    if (!shared.AddAttempts(attempts, error) || !local->RemoveAttempts(ids, error)) return false;
  }
  if (!sightings.empty()) {
    if (!shared.AddSightings(sightings, error) || !local->RemoveSightings(sightings, error)) {
      return false;
    }
  }
  return true;
}

// The work may run twice, so it must bear repeating. Adding records does: a stored attempt id is
// left as it is, and sightings are merged.
bool SqlHistoryRecorder::WithShared(const std::function<bool(HistoryStore&, std::string&)>& work,
                                    std::string& error) {
  // A connection the server has dropped fails once: the second try opens a new one.
  for (int attempt = 0; attempt < 2; ++attempt) {
    error.clear();
    HistoryStore* shared = Shared(error);
    // Shared has already set the waiting time if opening failed. Returning here rather than
    // leaving the loop keeps a refusal during the wait from extending it.
    if (!shared) return false;
    if (SendQueue(*shared, error) && work(*shared, error)) return true;
    // Drops the connection so that the next call to Shared has to open a new one.
    shared_.reset();
  }
  sharedDownUntil_ = setup_.now() + setup_.retryAfter;
  return false;
}

// Returns "" when the record is stored where it belongs, else the text from Tell. The overloads of
// Add pick the right store method for an attempt or a sighting.
template <typename Record>
std::string SqlHistoryRecorder::Keep(const Record& record) {
  std::string error;
  if (setup_.sharedAddress.empty()) {
    HistoryStore* local = Local(error);
    if (local && Add(*local, record, error)) {
      told_ = false;
      return "";
    }
    return Tell("The update history could not be written to " + setup_.localPath + " - " + error);
  }
  if (WithShared([&](HistoryStore& shared, std::string& e) { return Add(shared, record, e); },
                 error)) {
    told_ = false;
    return "";
  }
  // Kept apart from error, so that the message can give the reasons of both stores.
  std::string localError;
  HistoryStore* local = Local(localError);
  if (!local || !Add(*local, record, localError)) {
    return Tell("The update history could not be written: the shared history failed - " + error +
                " - and so did " + setup_.localPath + " - " + localError);
  }
  return Tell("The shared update history could not be reached - " + error +
              ". The records are kept in " + setup_.localPath +
              " and sent when it can be reached again.");
}

// Writes nothing to a store yet. A new start on the same port replaces an attempt that was never
// finished. The id is made here, once, so the record keeps it however often it is sent.
std::string SqlHistoryRecorder::AttemptStarted(const UnitFacts& unit) {
  AttemptRecord& r = open_[unit.port];
  r = AttemptRecord{};
  r.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
  r.startTime = HistoryTimeText(setup_.now());
  r.station = setup_.station;
  r.user = setup_.user;
  r.model = unit.model;
  r.serialNumber = unit.serialNumber;
  r.unitId = unit.unitId;
  r.idCode = unit.idCode;
  r.port = unit.port;
  r.fromRelease = unit.release;
  r.fromVersion = unit.versionText;
  r.calibrationBefore = FileSha256(unit.calibrationBackup);
  return "";
}

std::string SqlHistoryRecorder::AttemptFinished(const UnitFacts& unit,
                                                const AttemptOutcome& outcome) {
  // A finish without a start still gets a record: the start is filled from the same facts, so
  // fromRelease equals toRelease.
  if (!open_.count(unit.port)) AttemptStarted(unit);
  AttemptRecord r = std::move(open_[unit.port]);
  // The port is freed before Keep runs, so trouble with the stores leaves no stale attempt behind.
  open_.erase(unit.port);
  r.endTime = HistoryTimeText(setup_.now());
  r.toRelease = unit.release;
  r.toVersion = unit.versionText;
  r.status = outcome.status;
  r.statusMessage = outcome.statusMessage;
  r.errors = outcome.problems;
  // Without a read-back the field stays empty instead of holding the hash of zero bytes.
  if (!unit.calibrationReadBack.empty()) {
    r.calibrationAfter = Sha256Hex(QByteArray::fromStdString(unit.calibrationReadBack));
  }
  return Keep(r);
}

std::string SqlHistoryRecorder::UnitSeen(const UnitFacts& unit) {
  const std::string now = HistoryTimeText(setup_.now());
  // First and last sighting are both now; the store merges them with what it holds for the unit.
  return Keep(UnitSighting{unit.model, unit.serialNumber, unit.unitId, unit.idCode, now, now,
                           setup_.station, unit.port});
}

std::string SqlHistoryRecorder::SendQueued() {
  if (setup_.sharedAddress.empty()) return "";
  std::string error;
  // The work does nothing, since WithShared sends the queue before calling it.
  WithShared([](HistoryStore&, std::string&) { return true; }, error);
  return error;
}

HistoryStore* SqlHistoryRecorder::ListingStore(std::string& error) {
  error.clear();
  if (setup_.sharedAddress.empty()) {
    // Nothing recorded yet: nothing to create either.
    if (!local_ && !std::filesystem::exists(setup_.localPath)) return nullptr;
    return Local(error);
  }
  // Sending first lets the listing include records queued here; if that fails, no listing is
  // given. The returned store stays owned by the recorder, and a later failure in WithShared
  // destroys it.
  if (!(error = SendQueued()).empty()) return nullptr;
  return Shared(error);
}

bool ReadHistory(const std::string& historyDatabaseSetting, const HistoryFilter& filter,
                 std::vector<AttemptRecord>& records, std::string& error) {
  records.clear();
  SqlHistoryRecorder history(ProgramHistorySetup(historyDatabaseSetting));
  HistoryStore* store = history.ListingStore(error);
  // Null with an empty error means nothing was recorded yet, which counts as success with an empty
  // list.
  if (!store) return error.empty();
  return store->Attempts(filter, records, error);
}

// The setting is read once, so a later change to it does not reach a recorder that already exists.
SqlHistoryRecorder& ProgramHistoryRecorder::Recorder() {
  if (!recorder_) {
    recorder_ = std::make_unique<SqlHistoryRecorder>(ProgramHistorySetup(state_.HistoryDatabase));
  }
  return *recorder_;
}

}  // namespace qv
