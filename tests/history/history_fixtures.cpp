/*
 * Provides the databases and sample records that the history tests run on. Each test gets its own
 * SQLite path, and on PostgreSQL also a newly created database, while one server is shared by the
 * whole program. Stores are opened through HistoryStore, whereas the setup SQL goes through
 * separate named Qt connections that are removed after use.
 */
#include "history_fixtures.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace qv::test {

// The static object is built on the first call and lives until the program ends, so callers borrow
// the pointer and never delete it. The problem text is overwritten on each call, also when the
// cluster is ready.
PgCluster* SharedCluster(std::string& problem) {
  static PgCluster cluster;
  problem = cluster.Problem();
  return cluster.Ready() ? &cluster : nullptr;
}

std::string FreshPgDatabase(PgCluster& cluster) {
  static int counter = 0;
  const std::string name = "history_test_" + std::to_string(++counter);
  {
    // The inner block destroys the query and the connection object before removeDatabase, because
    // Qt requires that nothing still uses a connection when it is removed.
    QSqlDatabase admin = QSqlDatabase::addDatabase("QPSQL", "fixture-admin");
    HistoryAddress address;
    std::string error;
    EXPECT_TRUE(ParseHistoryAddress(cluster.Uri(), address, error)) << error;
    admin.setHostName(QString::fromStdString(address.host));
    admin.setUserName("postgres");
    admin.setDatabaseName("postgres");
    EXPECT_TRUE(admin.open()) << admin.lastError().text().toStdString();
    QSqlQuery q(admin);
    EXPECT_TRUE(q.exec(QString::fromStdString("CREATE DATABASE " + name)))
        << q.lastError().text().toStdString();
  }
  QSqlDatabase::removeDatabase("fixture-admin");
  const std::string uri = cluster.Uri();
  // Only the database part of the URI is swapped: "/postgres?host=..." becomes
  // "/history_test_1?host=...", with the query kept as it was.
  return uri.substr(0, uri.find("/postgres?")) + "/" + name + uri.substr(uri.find('?'));
}

AttemptRecord SampleAttempt(int n) {
  const std::string s = std::to_string(n);
  AttemptRecord r;
  // The number is padded to 12 digits, so 7 ends the id in 000000000007 and the id is 36
  // characters long. Start times rise with n and are valid clock times for n from 0 to 59.
  r.id = "00000000-0000-4000-8000-" + std::string(12 - s.size(), '0') + s;
  r.startTime = "2024-05-01T08:00:" + std::string(n < 10 ? "0" : "") + s + ".000Z";
  r.endTime = "2024-05-01T09:00:00.000Z";
  r.station = "station-" + s;
  r.user = "user" + s;
  r.model = "QV-3310";
  r.serialNumber = "SN" + s;
  r.unitId = "10A3F" + s;
  r.idCode = "0001";
  r.port = "COM" + s;
  r.fromRelease = "10";
  r.fromVersion = "1.0 / 0.10A";
  r.toRelease = "103 Beta";
  r.toVersion = "1.3 / 1.03";
  r.status = 4;
  r.statusMessage = "Updated successfully";
  r.errors = {"Warning: w" + s, "Error: e" + s};
  r.calibrationBefore = std::string(64, 'a');
  r.calibrationAfter = std::string(64, 'b');
  return r;
}

void StoreOnBackend::SetUp() {
  sqlitePath_ = temp_.str() + "/history.sqlite";
  if (GetParam() == Backend::Postgres) {
    std::string problem;
    PgCluster* cluster = SharedCluster(problem);
    // The skip returns from SetUp, and googletest then does not run the test body.
    if (!cluster) GTEST_SKIP() << problem;
    pgUri_ = FreshPgDatabase(*cluster);
  }
}

std::unique_ptr<HistoryStore> StoreOnBackend::Open() {
  std::string error;
  std::unique_ptr<HistoryStore> store;
  if (GetParam() == Backend::Sqlite) {
    store = HistoryStore::OpenSqlite(sqlitePath_, error);
  } else {
    HistoryAddress address;
    EXPECT_TRUE(ParseHistoryAddress(pgUri_, address, error)) << error;
    store = HistoryStore::OpenPostgres(address, error);
  }
  // A failed opening is recorded but null is still returned, so callers must check the pointer
  // before using it.
  EXPECT_TRUE(store) << error;
  return store;
}

void StoreOnBackend::Exec(const std::vector<std::string>& statements) {
  {
    QSqlDatabase db;
    if (GetParam() == Backend::Sqlite) {
      db = QSqlDatabase::addDatabase("QSQLITE", "fixture-exec");
      db.setDatabaseName(QString::fromStdString(sqlitePath_));
    } else {
      HistoryAddress address;
      std::string error;
      ParseHistoryAddress(pgUri_, address, error);
      db = QSqlDatabase::addDatabase("QPSQL", "fixture-exec");
      db.setHostName(QString::fromStdString(address.host));
      db.setUserName("postgres");
      db.setDatabaseName(QString::fromStdString(address.database));
    }
    ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
    QSqlQuery q(db);
    for (const auto& s : statements) {
      // A failing statement is reported with its text, and the ones after it still run.
      EXPECT_TRUE(q.exec(QString::fromStdString(s)))
          << s << ": " << q.lastError().text().toStdString();
    }
  }
  QSqlDatabase::removeDatabase("fixture-exec");
}

std::string BackendName(const testing::TestParamInfo<Backend>& info) {
  return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
}

}  // namespace qv::test
