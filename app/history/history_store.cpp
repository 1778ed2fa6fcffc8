/*
 * Stores update attempts and unit sightings in SQLite or PostgreSQL through Qt SQL, with the same
 * tables and nearly the same statements for both. OpenSqlite and OpenPostgres register a named
 * connection, and Open then connects and brings the tables up to date before the store is handed
 * out. Each method fetches the connection again by its name. Writes go through InTransaction and
 * take effect as a whole or not at all. Text passes through Stored on the way in and Read on the
 * way out, which keep every byte as it was.
 */
#include "history_store.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <atomic>

namespace qv {

namespace {

// Each version's statements, applied in order to a store of the version before.
struct Migration {
  // Must rise from entry to entry: Migrate skips the entries up to the store's version and records
  // the last one it ran.
  int32_t version;
  std::vector<const char*> statements;
};

// A store that has passed a version does not run it again, so a change to the tables needs a new
// entry at the end, not an edit of an old one. Added NOT NULL columns carry a default because the
// table may already hold rows.
const std::vector<Migration>& Migrations() {
  static const std::vector<Migration> migrations{
      {1,
       {"CREATE TABLE attempts (id TEXT PRIMARY KEY, start_time TEXT NOT NULL, "
        "end_time TEXT NOT NULL, station TEXT NOT NULL, user_name TEXT NOT NULL, "
        "model TEXT NOT NULL, serial_number TEXT NOT NULL, unit_id TEXT NOT NULL, "
        "port TEXT NOT NULL, from_release TEXT NOT NULL, to_release TEXT NOT NULL, "
        "status INTEGER NOT NULL, status_message TEXT NOT NULL, errors TEXT NOT NULL)",
        "CREATE INDEX attempts_by_time ON attempts (start_time)",
        // The key is a digest: serial numbers of any length fit every index.
        "CREATE TABLE units (unit_key TEXT PRIMARY KEY, model TEXT NOT NULL, "
        "serial_number TEXT NOT NULL, unit_id TEXT NOT NULL, id_code TEXT NOT NULL, "
        "first_seen TEXT NOT NULL, last_seen TEXT NOT NULL, station TEXT NOT NULL, "
        "port TEXT NOT NULL)"}},
      {2,
       {"ALTER TABLE attempts ADD COLUMN id_code TEXT NOT NULL DEFAULT ''",
        "ALTER TABLE attempts ADD COLUMN from_version TEXT NOT NULL DEFAULT ''",
        "ALTER TABLE attempts ADD COLUMN to_version TEXT NOT NULL DEFAULT ''",
        "ALTER TABLE attempts ADD COLUMN calibration_before TEXT NOT NULL DEFAULT ''",
        "ALTER TABLE attempts ADD COLUMN calibration_after TEXT NOT NULL DEFAULT ''"}},
  };
  return migrations;
}

// The order is shared: AddAttempts binds its values and ForEachAttempt reads its columns by
// position in this list. A new column needs its place in both and one more "?" in the insert.
constexpr const char* kAttemptColumns =
    "id, start_time, end_time, station, user_name, model, serial_number, unit_id, id_code, "
    "port, from_release, from_version, to_release, to_version, status, status_message, errors, "
    "calibration_before, calibration_after";

// Any number held by all stations alike: the lock that lets one of them migrate at a time.
constexpr const char* kMigrationLock = "SELECT pg_advisory_xact_lock(5177034833)";

std::string Reason(const QSqlError& error) {
  return error.text().toStdString();
}

// Qt keeps connections by name for the whole process, and adding a name again replaces the older
// connection. The atomic counter keeps names distinct even when stores are opened from several
// threads.
QString NextConnectionName() {
  static std::atomic<int> counter = 0;
  return QStringLiteral("qvhistory-%1").arg(++counter);
}

// Packs the lines into one JSON array, so a line may itself hold line breaks or quotes. Each byte
// becomes the character of the same code, so bytes that are not valid UTF-8 survive too.
QString ErrorsText(const std::vector<std::string>& lines) {
  QJsonArray array;
  for (const auto& line : lines)
    array.append(QString::fromLatin1(line.data(), qsizetype(line.size())));
  return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

// Reverses ErrorsText. A text that is not a JSON array gives no lines rather than an error.
std::vector<std::string> ErrorLines(const QString& text) {
  std::vector<std::string> lines;
  const QJsonArray array = QJsonDocument::fromJson(text.toUtf8()).array();
  for (const auto& value : array) {
    const QByteArray line = value.toString().toLatin1();
    lines.emplace_back(line.constData(), size_t(line.size()));
  }
  return lines;
}

}  // namespace

HistoryStore::HistoryStore(QString connection, bool postgres)
    : connection_(std::move(connection)), postgres_(postgres) {}

// The inner block ends the life of the handle before removeDatabase, which needs a connection that
// no handle uses any more.
HistoryStore::~HistoryStore() {
  {
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    db.close();
  }
  QSqlDatabase::removeDatabase(connection_);
}

// Returns null with the reason on failure. The handle is declared after the store and so is
// destroyed before it, as the store's destructor requires.
std::unique_ptr<HistoryStore> HistoryStore::OpenSqlite(const std::string& path,
                                                       std::string& error) {
  std::unique_ptr<HistoryStore> store(new HistoryStore(NextConnectionName(), false));
  QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", store->connection_);
  db.setDatabaseName(QString::fromStdString(path));
  // Another program of this user may be writing: wait for it rather than fail.
  db.setConnectOptions("QSQLITE_BUSY_TIMEOUT=10000");
  if (!store->Open(error)) return nullptr;
  return store;
}

std::unique_ptr<HistoryStore> HistoryStore::OpenPostgres(const HistoryAddress& address,
                                                         std::string& error) {
  std::string options;
  // Options that cannot be passed on fail here, before any connection is registered.
  if (!DriverConnectOptions(address, options, error)) return nullptr;
  std::unique_ptr<HistoryStore> store(new HistoryStore(NextConnectionName(), true));
  QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", store->connection_);
  // Tested here as well as in Open, whose message for a missing driver speaks of SQLite.
  if (!db.isValid()) {
    error = "the PostgreSQL driver of Qt SQL is not installed";
    return nullptr;
  }
  db.setHostName(QString::fromStdString(address.host));
  db.setDatabaseName(QString::fromStdString(address.database));
  db.setUserName(QString::fromStdString(address.user));
  db.setPassword(QString::fromStdString(address.password));
  // The port travels among these options as text, so a list for several hosts, such as
  // "5432,5433", gets through.
  db.setConnectOptions(QString::fromStdString(options));
  if (!store->Open(error)) return nullptr;
  return store;
}

// The common end of both ways to open a store. It succeeds only if the tables are up to date too,
// so the other methods can rely on them.
bool HistoryStore::Open(std::string& error) {
  QSqlDatabase db = QSqlDatabase::database(connection_, false);
  if (!db.isValid()) {
    error = "the SQLite driver of Qt SQL is not installed";
    return false;
  }
  if (!db.open()) {
    error = Reason(db.lastError());
    return false;
  }
  // The notices of a schema that exists already are no news.
  if (postgres_) QSqlQuery(db).exec("SET client_min_messages TO WARNING");
  // A write-ahead log: one disk flush per record instead of several, readers never wait.
  if (!postgres_) QSqlQuery(db).exec("PRAGMA journal_mode=WAL");
  return Migrate(error);
}

// Runs work between BEGIN and COMMIT and rolls back if it returns false; work must then have put
// the reason in its argument. Calls must not be nested: SQLite refuses a BEGIN inside a
// transaction.
bool HistoryStore::InTransaction(const std::function<bool(std::string&)>& work,
                                 std::string& error) {
  QSqlDatabase db = QSqlDatabase::database(connection_, false);
  QSqlQuery begin(db);
  // SQLite: take the write lock at once, so that two writers never deadlock on an upgrade.
  if (!begin.exec(postgres_ ? "BEGIN" : "BEGIN IMMEDIATE")) {
    error = Reason(begin.lastError());
    return false;
  }
  if (!work(error)) {
    QSqlQuery(db).exec("ROLLBACK");
    return false;
  }
  QSqlQuery commit(db);
  // A failed COMMIT can leave the transaction open, and the next BEGIN would then fail, so it is
  // rolled back as well.
  if (!commit.exec("COMMIT")) {
    error = Reason(commit.lastError());
    QSqlQuery(db).exec("ROLLBACK");
    return false;
  }
  return true;
}

// Runs the missing steps and records the version in a single transaction, so a failed step leaves
// the store at its old version. A new store has no row, counts as version 0, runs steps 1 and 2
// and inserts 2; a store at 1 runs step 2 and updates its row. A store with a higher version than
// the list knows is left as it is.
bool HistoryStore::Migrate(std::string& error) {
  QSqlDatabase db = QSqlDatabase::database(connection_, false);
  return InTransaction(
      [&](std::string& reason) {
        QSqlQuery q(db);
        auto run = [&](const QString& sql) {
          if (q.exec(sql)) return true;
          reason = Reason(q.lastError()) + " (" + sql.toStdString() + ")";
          return false;
        };
        // Must come before the version is read, or two stations could both find the old version
        // and run the same steps. The lock ends with the transaction. For SQLite, BEGIN IMMEDIATE
        // already keeps other writers out.
        if (postgres_ && !run(kMigrationLock)) return false;
        if (!run("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)")) {
          return false;
        }
        if (!run("SELECT version FROM schema_version")) return false;
        // Remembered now because run uses the same query object for the steps that follow, which
        // drops this result.
        const bool hasRow = q.next();
        int32_t version = hasRow ? q.value(0).toInt() : 0;
        for (const Migration& m : Migrations()) {
          if (m.version <= version) continue;
          for (const char* statement : m.statements) {
            if (!run(statement)) return false;
          }
          version = m.version;
        }
        if (!run(hasRow ? QStringLiteral("UPDATE schema_version SET version = %1").arg(version)
                        : QStringLiteral("INSERT INTO schema_version VALUES (%1)").arg(version))) {
          return false;
        }
        schemaVersion_ = version;
        return true;
      },
      error);
}

QString HistoryStore::Escaped(QString text) const {
  if (!postgres_) return text;
  // PostgreSQL text holds no NUL: write it as "\0", and a backslash as "\\".
  text.replace(QChar('\\'), QStringLiteral("\\\\"));
  // Has to follow the doubling of backslashes; done first, its own backslash would be doubled and
  // read back as plain text instead of a NUL.
  text.replace(QChar(u'\0'), QStringLiteral("\\0"));
  return text;
}

// Goes through the text once from the left, taking each backslash together with the character
// after it. A stored \\0 thus comes back as a backslash and a zero, while \0 comes back as a NUL;
// separate replacements could confuse the two.
QString HistoryStore::Unescaped(const QString& text) const {
  if (!postgres_ || !text.contains('\\')) return text;
  QString plain;
  plain.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      ++i;
      plain += text[i] == '0' ? QChar(u'\0') : text[i];
    } else {
      plain += text[i];
    }
  }
  return plain;
}

// Maps each byte to the character of the same code without reading it as UTF-8. The two bytes C3
// A9 of a UTF-8 "é" are therefore stored as two characters, which other programs reading the
// tables will see. Values to compare with a column must go through here too.
QString HistoryStore::Stored(const std::string& text) const {
  return Escaped(QString::fromLatin1(text.data(), qsizetype(text.size())));
}

// Reverses Stored. Text written by Stored has no character above U+00FF, so the conversion to
// Latin-1 loses nothing.
std::string HistoryStore::Read(const QString& text) const {
  const QByteArray bytes = Unescaped(text).toLatin1();
  return std::string(bytes.constData(), size_t(bytes.size()));
}

// Each part is hashed with its length in front, so that different splits of the same characters
// differ: "QV-1" and "23" give "4:QV-1" and "2:23", while "QV-12" and "3" give "5:QV-12" and
// "1:3". The raw bytes are used, so a unit has the same key in both databases. Any change here
// would cut the stored rows off from their units.
QString HistoryStore::UnitKey(const UnitSighting& sighting) const {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  for (const std::string* part : {&sighting.model, &sighting.serialNumber, &sighting.unitId}) {
    hash.addData(QByteArray::number(qulonglong(part->size())) + ':');
    hash.addData(QByteArrayView(part->data(), qsizetype(part->size())));
  }
  return QString::fromLatin1(hash.result().toHex());
}

// If one record fails, none of the batch is kept, and the caller can send the whole batch again:
// an id already stored is passed over and its row stays unchanged.
bool HistoryStore::AddAttempts(const std::vector<AttemptRecord>& records, std::string& error) {
  QSqlDatabase db = QSqlDatabase::database(connection_, false);
  return InTransaction(
      [&](std::string& reason) {
        QSqlQuery q(db);
        if (!q.prepare(
                QStringLiteral("INSERT INTO attempts (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, "
                               "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (id) DO NOTHING")
                    .arg(kAttemptColumns))) {
          reason = Reason(q.lastError());
          return false;
        }
        for (const AttemptRecord& r : records) {
          // The values are bound by position, so this list and the lines after it follow
          // kAttemptColumns exactly.
          for (const std::string* text :
               {&r.id, &r.startTime, &r.endTime, &r.station, &r.user, &r.model, &r.serialNumber,
                &r.unitId, &r.idCode, &r.port, &r.fromRelease, &r.fromVersion, &r.toRelease,
                &r.toVersion}) {
            q.addBindValue(Stored(*text));
          }
          q.addBindValue(r.status);
          q.addBindValue(Stored(r.statusMessage));
          // ErrorsText has already turned the bytes into characters, so only the escaping for
          // PostgreSQL remains. JSON brings backslashes of its own, for instance before a quote,
          // and these are doubled there.
          q.addBindValue(Escaped(ErrorsText(r.errors)));
          q.addBindValue(Stored(r.calibrationBefore));
          q.addBindValue(Stored(r.calibrationAfter));
          if (!q.exec()) {
            reason = Reason(q.lastError());
            return false;
          }
        }
        return true;
      },
      error);
}

// Merges each sighting into the unit's row, in whatever order they arrive. If a row spans 10:00 to
// 12:00 at station A and a sighting of 09:00 to 11:00 from station B comes in, the row then spans
// 09:00 to 12:00 and still names A. This relies on time texts sorting in time order.
bool HistoryStore::AddSightings(const std::vector<UnitSighting>& sightings, std::string& error) {
  QSqlDatabase db = QSqlDatabase::database(connection_, false);
  // The larger or smaller of two values has a different function name in each database.
  const QString earliest = postgres_ ? "LEAST" : "MIN";
  const QString latest = postgres_ ? "GREATEST" : "MAX";
  // Takes the column from whichever sighting is later, the incoming one on a tie. In an UPDATE,
  // units.last_seen means the value before the change, so setting last_seen in the same statement
  // does not affect the choice.
  const QString newer =
      "CASE WHEN excluded.last_seen >= units.last_seen THEN excluded.%1 ELSE "
      "units.%1 END";
  const QString sql =
      QStringLiteral(
          "INSERT INTO units (unit_key, model, serial_number, unit_id, id_code, first_seen, "
          "last_seen, station, port) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (unit_key) "
          "DO UPDATE SET first_seen = %1(units.first_seen, excluded.first_seen), "
          "last_seen = %2(units.last_seen, excluded.last_seen), id_code = %3, station = %4, "
          "port = %5")
          .arg(earliest, latest, newer.arg("id_code"), newer.arg("station"), newer.arg("port"));
  return InTransaction(
      [&](std::string& reason) {
        QSqlQuery q(db);
        if (!q.prepare(sql)) {
          reason = Reason(q.lastError());
          return false;
        }
        for (const UnitSighting& s : sightings) {
          q.addBindValue(UnitKey(s));
          for (const std::string* text : {&s.model, &s.serialNumber, &s.unitId, &s.idCode,
                                          &s.firstSeen, &s.lastSeen, &s.station, &s.port}) {
            q.addBindValue(Stored(*text));
          }
          if (!q.exec()) {
            reason = Reason(q.lastError());
            return false;
          }
        }
        return true;
      },
      error);
}

// Hands over the matching attempts one at a time, oldest first, without holding them all in
// memory. The same record object is refilled for each row, so the callback must copy what it wants
// to keep. It should not run other statements on this store meanwhile, as the rows are still being
// fetched. On failure it may already have received some.
bool HistoryStore::ForEachAttempt(const HistoryFilter& filter,
                                  const std::function<void(const AttemptRecord&)>& each,
                                  std::string& error) const {
  QSqlDatabase db = QSqlDatabase::database(connection_, false);
  // The condition that is always true lets each filter add itself with AND, whether or not another
  // came before it.
  QString sql = QStringLiteral("SELECT %1 FROM attempts WHERE 1 = 1").arg(kAttemptColumns);
  std::vector<QString> values;
  // Adds a condition and its value together, so the values are later bound in the order of their
  // question marks. The value goes through Stored to match the form in the table.
  auto where = [&](const std::string& value, const char* condition) {
    if (value.empty()) return;
    sql += " AND ";
    sql += condition;
    values.push_back(Stored(value));
  };
  where(filter.serialNumber, "serial_number = ?");
  where(filter.unitId, "unit_id = ?");
  where(filter.station, "station = ?");
  where(filter.since, "start_time >= ?");
  // The id settles the order of attempts that started at the same moment, so a repeated listing
  // comes out the same.
  sql += " ORDER BY start_time, id";
  QSqlQuery q(db);
  q.setForwardOnly(true);
  if (!q.prepare(sql)) {
    error = Reason(q.lastError());
    return false;
  }
  for (const QString& v : values) q.addBindValue(v);
  if (!q.exec()) {
    error = Reason(q.lastError());
    return false;
  }
  AttemptRecord r;
  while (q.next()) {
    int column = 0;
    // Each call moves on one column, so the fields below must be read in the order of
    // kAttemptColumns.
    auto text = [&] { return Read(q.value(column++).toString()); };
    for (std::string* field : {&r.id, &r.startTime, &r.endTime, &r.station, &r.user, &r.model,
                               &r.serialNumber, &r.unitId, &r.idCode, &r.port, &r.fromRelease,
                               &r.fromVersion, &r.toRelease, &r.toVersion}) {
      *field = text();
    }
    r.status = q.value(column++).toInt();
    r.statusMessage = text();
    r.errors = ErrorLines(Unescaped(q.value(column++).toString()));
    r.calibrationBefore = text();
    r.calibrationAfter = text();
    each(r);
  }
  // next returns false at the end of the rows and on a failure alike; the error tells a complete
  // listing from one cut short.
  if (q.lastError().isValid()) {
    error = Reason(q.lastError());
    return false;
  }
  return true;
}

// On failure, records may hold the attempts read before the error.
bool HistoryStore::Attempts(const HistoryFilter& filter, std::vector<AttemptRecord>& records,
                            std::string& error) const {
  records.clear();
  return ForEachAttempt(
      filter, [&records](const AttemptRecord& r) { records.push_back(r); }, error);
}

// Units come in the order they were first seen, with the key deciding between equal times. The
// fields are filled by position and must match the columns of the SELECT.
bool HistoryStore::Sightings(std::vector<UnitSighting>& sightings, std::string& error) const {
  sightings.clear();
  QSqlQuery q(QSqlDatabase::database(connection_, false));
  q.setForwardOnly(true);
  if (!q.exec("SELECT model, serial_number, unit_id, id_code, first_seen, last_seen, station, "
              "port FROM units ORDER BY first_seen, unit_key")) {
    error = Reason(q.lastError());
    return false;
  }
  while (q.next()) {
    UnitSighting s;
    int column = 0;
    for (std::string* field : {&s.model, &s.serialNumber, &s.unitId, &s.idCode, &s.firstSeen,
                               &s.lastSeen, &s.station, &s.port}) {
      *field = Read(q.value(column++).toString());
    }
    sightings.push_back(std::move(s));
  }
  return true;
}

// Deletes all the given attempts or, if a statement fails, none. An id that is not in the store
// deletes nothing and is no error.
bool HistoryStore::RemoveAttempts(const std::vector<std::string>& ids, std::string& error) {
  QSqlDatabase db = QSqlDatabase::database(connection_, false);
  return InTransaction(
      [&](std::string& reason) {
        QSqlQuery q(db);
        q.prepare("DELETE FROM attempts WHERE id = ?");
        for (const auto& id : ids) {
          q.addBindValue(Stored(id));
          if (!q.exec()) {
            reason = Reason(q.lastError());
            return false;
          }
        }
        return true;
      },
      error);
}

// Finds the rows by the key from UnitKey, so only the model, serial number and unit ID of each
// sighting matter; the times and the station are not compared.
bool HistoryStore::RemoveSightings(const std::vector<UnitSighting>& sightings, std::string& error) {
  QSqlDatabase db = QSqlDatabase::database(connection_, false);
  return InTransaction(
      [&](std::string& reason) {
        QSqlQuery q(db);
        q.prepare("DELETE FROM units WHERE unit_key = ?");
        for (const auto& s : sightings) {
          q.addBindValue(UnitKey(s));
          if (!q.exec()) {
            reason = Reason(q.lastError());
            return false;
          }
        }
        return true;
      },
      error);
}

}  // namespace qv
