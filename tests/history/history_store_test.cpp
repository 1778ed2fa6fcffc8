/*
 * Tests HistoryStore itself: storing, filtering, merging and upgrading have to behave the same on
 * SQLite and PostgreSQL. Every parameterized test runs once on each backend and starts from an
 * empty database. Whole records are compared, so a changed, lost or reordered field fails the
 * test. Openings that must fail are tested apart, without the fixture.
 */
#include <gtest/gtest.h>

#include "history_fixtures.h"

namespace qv::test {
namespace {

using HistoryStoreTest = StoreOnBackend;

// Records are returned in the order the store gives them, so comparing with a list checks the
// order too.
std::vector<AttemptRecord> All(HistoryStore& store, const HistoryFilter& filter = {}) {
  std::vector<AttemptRecord> records;
  std::string error;
  EXPECT_TRUE(store.Attempts(filter, records, error)) << error;
  return records;
}

TEST_P(HistoryStoreTest, HostileTextsComeBackUnchanged) {
  // The length is passed because a string built from the literal alone would end at the zero byte.
  const std::string nul("a\0b", 3);
  std::vector<AttemptRecord> records;
  for (const std::string& text :
       {std::string("O'Brien \"quoted\" '); DROP TABLE attempts; --"), nul, std::string(10240, 'S'),
        std::string("back\\slash \\0 and \\\\ \x01\x1f\x7f"),
        std::string("Latin-1 \xe9\xff\x80 and %s %n ? $1"), std::string("line\r\nbreak")}) {
    // The growing number gives each record its own id and a later start time, so the expected
    // order is the order of insertion.
    AttemptRecord r = SampleAttempt(static_cast<int>(records.size()) + 1);
    r.serialNumber = r.unitId = r.station = r.user = r.port = r.statusMessage = text;
    // The empty last entry checks that a list of three errors comes back as three, with nothing
    // dropped at the end.
    r.errors = {text, "Error: " + text, ""};
    records.push_back(r);
  }
  std::string error;
  {
    // The block closes the first store, so the texts must come from the database and not from
    // anything held in memory.
    auto store = Open();
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->AddAttempts(records, error)) << error;
  }
  auto store = Open();  // read back through a new connection
  ASSERT_TRUE(store);
  EXPECT_EQ(All(*store), records);
  for (const auto& r : records) {
    HistoryFilter bySerial;
    // Each text also serves as a search value and must find exactly its own record, so quotes and
    // percent signs in it may not act as SQL or as wildcards.
    bySerial.serialNumber = r.serialNumber;
    EXPECT_EQ(All(*store, bySerial), std::vector<AttemptRecord>{r});
  }
}

TEST_P(HistoryStoreTest, AnAttemptSentTwiceIsStoredOnce) {
  auto store = Open();
  ASSERT_TRUE(store);
  std::string error;
  ASSERT_TRUE(store->AddAttempts({SampleAttempt(1), SampleAttempt(2)}, error)) << error;
  // The copy has the id of attempt 2 but another message. The version stored first has to win, and
  // attempt 3 from the same batch must still be added.
  AttemptRecord changed = SampleAttempt(2);
  changed.statusMessage = "a later copy";
  ASSERT_TRUE(store->AddAttempts({changed, SampleAttempt(3)}, error)) << error;
  EXPECT_EQ(All(*store),
            (std::vector<AttemptRecord>{SampleAttempt(1), SampleAttempt(2), SampleAttempt(3)}));
}

TEST_P(HistoryStoreTest, FiltersSelectBySerialUnitStationAndTime) {
  auto store = Open();
  ASSERT_TRUE(store);
  std::string error;
  // The attempts go in as 3, 1, 2 but are expected as 1, 2, 3, so the store has to sort them.
  ASSERT_TRUE(store->AddAttempts({SampleAttempt(3), SampleAttempt(1), SampleAttempt(2)}, error));
  struct Case {
    HistoryFilter filter;
    std::vector<int> expected;
  };
  // The filter fields are serial number, unit id, earliest start and station; an empty one sets no
  // limit, and filled ones must all match. The earliest start is inclusive: attempt 2 starts at
  // exactly 08:00:02.000Z and is selected.
  const std::vector<Case> cases{
      {{}, {1, 2, 3}},
      {{"SN2", "", "", ""}, {2}},
      {{"", "10A3F3", "", ""}, {3}},
      {{"", "", "", "station-1"}, {1}},
      {{"", "", "2024-05-01T08:00:02.000Z", ""}, {2, 3}},
      {{"SN2", "10A3F3", "", ""}, {}},
      {{"sn2", "", "", ""}, {}},  // serial numbers are compared exactly
  };
  for (const Case& c : cases) {
    std::vector<AttemptRecord> expected;
    for (int n : c.expected) expected.push_back(SampleAttempt(n));
    EXPECT_EQ(All(*store, c.filter), expected) << c.filter.serialNumber << c.filter.since;
  }
}

TEST_P(HistoryStoreTest, SightingsMergeIntoTheFirstAndLastTimeAUnitWasSeen) {
  auto store = Open();
  ASSERT_TRUE(store);
  const std::string longSerial(10240, 'N');
  UnitSighting mid{"QV-3310", longSerial, "U1", "0001", "2024-02-01", "2024-02-01", "b", "COM2"};
  UnitSighting early{"QV-3310", longSerial, "U1", "0001", "2024-01-01", "2024-01-01", "a", "COM1"};
  UnitSighting late{"QV-3310", longSerial, "U1", "0002", "2024-03-01", "2024-03-01", "c", "COM3"};
  // This one shares serial number and unit id with the others but has another model, so it must
  // stay a separate unit.
  UnitSighting other{"QV-4480", longSerial, "U1", "0001", "2024-01-05", "2024-01-05", "a", "COM4"};
  std::string error;
  ASSERT_TRUE(store->AddSightings({mid, late}, error)) << error;
  // The early sighting arrives after the late one, and the middle one arrives twice. The merged
  // row takes its first time from early, and its last time, id code, station and port from late,
  // so the result depends on the times and not on the order of arrival.
  ASSERT_TRUE(store->AddSightings({early, other, mid}, error)) << error;
  std::vector<UnitSighting> sightings;
  ASSERT_TRUE(store->Sightings(sightings, error)) << error;
  EXPECT_EQ(
      sightings,
      (std::vector<UnitSighting>{
          {"QV-3310", longSerial, "U1", "0002", "2024-01-01", "2024-03-01", "c", "COM3"}, other}));
}

// A store written by the first version of the program: its attempts stay, the new columns are
// added empty, and a second opening changes nothing.
TEST_P(HistoryStoreTest, AnOlderSchemaIsBroughtUpToDate) {
  // The tables must exist before the first Open, which would otherwise create the current schema.
  // This attempts table has no columns for the id code, the two version texts and the two
  // calibration digests.
  Exec({"CREATE TABLE schema_version (version INTEGER NOT NULL)",
        "INSERT INTO schema_version VALUES (1)",
        "CREATE TABLE attempts (id TEXT PRIMARY KEY, start_time TEXT NOT NULL, "
        "end_time TEXT NOT NULL, station TEXT NOT NULL, user_name TEXT NOT NULL, "
        "model TEXT NOT NULL, serial_number TEXT NOT NULL, unit_id TEXT NOT NULL, "
        "port TEXT NOT NULL, from_release TEXT NOT NULL, to_release TEXT NOT NULL, "
        "status INTEGER NOT NULL, status_message TEXT NOT NULL, errors TEXT NOT NULL)",
        "CREATE INDEX attempts_by_time ON attempts (start_time)",
        "CREATE TABLE units (unit_key TEXT PRIMARY KEY, model TEXT NOT NULL, "
        "serial_number TEXT NOT NULL, unit_id TEXT NOT NULL, id_code TEXT NOT NULL, "
        "first_seen TEXT NOT NULL, last_seen TEXT NOT NULL, station TEXT NOT NULL, "
        "port TEXT NOT NULL)",
        "INSERT INTO attempts VALUES ('old-1', '2020-01-01T00:00:00.000Z', "
        "'2020-01-01T00:05:00.000Z', 'bench', 'ann', 'QV-4480', 'SN2001', 'U7', 'COM2', '9', "
        "'12', 4, 'Updated successfully', '[\"Warning: slow\"]')"});
  // The first pass upgrades the tables, and the second finds them up to date and must leave the
  // row as it is.
  for (int opening = 0; opening < 2; ++opening) {
    auto store = Open();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->SchemaVersion(), HistoryStore::kSchemaVersion);
    const auto records = All(*store);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].serialNumber, "SN2001");
    EXPECT_EQ(records[0].toRelease, "12");
    EXPECT_EQ(records[0].errors, std::vector<std::string>{"Warning: slow"});
    EXPECT_EQ(records[0].calibrationAfter, "");
  }
  auto store = Open();
  std::string error;
  ASSERT_TRUE(store->AddAttempts({SampleAttempt(1)}, error)) << error;
  // The new attempt starts in 2024 and the old one in 2020, so it comes last. Comparing it in full
  // shows that the added columns are written and read.
  EXPECT_EQ(All(*store).back(), SampleAttempt(1));
}

INSTANTIATE_TEST_SUITE_P(Backends, HistoryStoreTest,
                         testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

TEST(HistoryStoreOpen, FailuresAreReportedNotRaised) {
  TempDir temp;
  std::string error;
  EXPECT_FALSE(HistoryStore::OpenSqlite(temp.str() + "/missing/folder/h.sqlite", error));
  EXPECT_FALSE(error.empty());
  const std::string garbage = temp.write("garbage.sqlite", std::string(4096, 'x'));
  // Cleared before each further opening, so that an earlier reason cannot pass for the new one.
  error.clear();
  EXPECT_FALSE(HistoryStore::OpenSqlite(garbage, error));
  EXPECT_FALSE(error.empty());
  HistoryAddress nowhere;
  nowhere.host = temp.str();  // a socket folder without a server
  error.clear();
  EXPECT_FALSE(HistoryStore::OpenPostgres(nowhere, error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace qv::test
