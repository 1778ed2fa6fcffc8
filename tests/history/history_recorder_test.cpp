/*
 * Runs update attempts and unit sightings through SqlHistoryRecorder and reads the results back by
 * opening the stores directly. RecordedRun ties a recorder to the simulated controller and a local
 * SQLite file. SharedHistory adds a PostgreSQL database that several stations write to, with the
 * local file as the queue while the server cannot be used. Controller tests call Record first,
 * then create the controller, search for units and update them. Trouble with the history has to
 * show up as a logged message or a returned text and must not stop an update.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <filesystem>

#include "app_folders.h"
#include "controller_bed.h"
#include "history_fixtures.h"
#include "sql_history_recorder.h"

namespace qv::test {
namespace {

using sim::Model;
namespace fs = std::filesystem;

// Gives the digest as 64 lower-case hex digits, the form in which the tests compare it with the
// calibration fields of a record.
std::string FileSha256(const std::string& path) {
  const std::string text = ReadFile(path);
  return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha256)
      .toHex()
      .toStdString();
}

// The empty filter selects every attempt. A read error fails the test but does not end it, so
// callers check the size before they index.
std::vector<AttemptRecord> AttemptsIn(HistoryStore& store) {
  std::vector<AttemptRecord> records;
  std::string error;
  EXPECT_TRUE(store.Attempts({}, records, error)) << error;
  return records;
}

std::vector<UnitSighting> SightingsIn(HistoryStore& store) {
  std::vector<UnitSighting> sightings;
  std::string error;
  EXPECT_TRUE(store.Sightings(sightings, error)) << error;
  return sightings;
}

std::unique_ptr<HistoryStore> OpenSqlite(const std::string& path) {
  std::string error;
  auto store = HistoryStore::OpenSqlite(path, error);
  EXPECT_TRUE(store) << error;
  return store;
}

std::unique_ptr<HistoryStore> OpenPostgres(const std::string& uri) {
  HistoryAddress address;
  std::string error;
  EXPECT_TRUE(ParseHistoryAddress(uri, address, error)) << error;
  auto store = HistoryStore::OpenPostgres(address, error);
  EXPECT_TRUE(store) << error;
  return store;
}

// The controller with a recorder that keeps the history in the test's folders, on the bed's
// virtual time.
class RecordedRun : public ControllerBed {
 protected:
  void Record(const std::string& sharedAddress = "") {
    HistorySetup setup;
    setup.localPath = temp_.str() + "/history.sqlite";
    setup.sharedAddress = sharedAddress;
    setup.station = "bench-7";
    setup.user = "ann";
    // Time is the bed's start time plus the virtual time elapsed so far, so a simulated upgrade
    // gives its record different start and end times without real waiting.
    setup.now = [this] { return now_ + std::chrono::milliseconds(clock_.elapsedTotal()); };
    setup.retryAfter = std::chrono::milliseconds(0);
    recorder_ = std::make_unique<SqlHistoryRecorder>(setup);
    // The bed gets a bare pointer, while recorder_ keeps the ownership.
    history_ = recorder_.get();
  }
  // Units on COM1 and COM2 found, each with version 103 selected.
  clsQVUpdate& TwoFound() {
    // The package and both units are in place before the controller is created and searches.
    AddVersion(1, 103);
    AttachCom(1, Unit(Model::QV3310, 1));
    AttachCom(2, Unit(Model::QV3310, 2));
    auto& c = Create();
    c.A_SearchForConnectedDevices("COM1,COM2");
    EXPECT_EQ(c.prop_NumDevices(), 2);
    return c;
  }
  std::vector<std::string> HistoryErrors() {
    std::vector<std::string> messages;
    // Log entries and their messages are both numbered from 1. Entries with another title are
    // skipped, so unrelated update errors do not disturb the counts in the tests. A controller
    // must exist before this is called.
    for (int32_t i = 1; i <= controller_->Errors().prop_NumErrors(); ++i) {
      LogTime time;
      int32_t count = 0;
      if (controller_->Errors().A_GetErrorInfo(i, time, count) != "Update history") continue;
      for (int32_t m = 1; m <= count; ++m)
        messages.push_back(controller_->Errors().A_GetErrorMsgs(i, m));
    }
    return messages;
  }
  void TearDown() override {
    // The controller is released before the recorder is destroyed, since it was given only a bare
    // pointer to it.
    Release();
    recorder_.reset();
    ControllerBed::TearDown();
  }

  std::unique_ptr<SqlHistoryRecorder> recorder_;
};

TEST_F(RecordedRun, AnUpdateLeavesOneCompleteRecord) {
  Record();
  AddVersion(1, 103);
  AttachCom(3, Unit(Model::QV3310, 1));
  auto& c = Create();
  c.A_SearchForConnectedDevices("COM3");
  ASSERT_EQ(c.prop_NumDevices(), 1);
  const std::string backup = GetAppFolder(AppFolderBackup) + "/10A3F00000000001.apf";
  // The digest is taken before the update, from the backup that the search left, so both
  // calibration fields are measured against the state before the upgrade.
  const std::string backupDigest = FileSha256(backup);
  ASSERT_EQ(c.A_UpdateDevices(), 1);
  EXPECT_TRUE(HistoryErrors().empty());

  auto store = OpenSqlite(temp_.str() + "/history.sqlite");
  const auto records = AttemptsIn(*store);
  ASSERT_EQ(records.size(), 1u);
  const AttemptRecord& r = records[0];
  // 36 is the length of a UUID written out: 32 hex digits and 4 hyphens.
  EXPECT_EQ(r.id.size(), 36u);
  EXPECT_TRUE(r.startTime.starts_with("2007-03-05T")) << r.startTime;
  // Both times are texts, and in this fixed layout, from year down to fraction, text order is time
  // order.
  EXPECT_LT(r.startTime, r.endTime);  // the upgrade took virtual time
  EXPECT_EQ(r.station, "bench-7");
  EXPECT_EQ(r.user, "ann");
  EXPECT_EQ(r.model, "QV-3310");
  EXPECT_EQ(r.serialNumber, "SN1001");
  EXPECT_EQ(r.unitId, "10A3F00000000001");
  EXPECT_FALSE(r.idCode.empty());
  EXPECT_EQ(r.port, "COM3");
  EXPECT_EQ(r.fromRelease, "10");
  EXPECT_EQ(r.toRelease, "103");
  EXPECT_FALSE(r.fromVersion.empty());
  EXPECT_NE(r.fromVersion, r.toVersion);
  EXPECT_EQ(r.status, 4);
  EXPECT_FALSE(r.statusMessage.empty());
  EXPECT_TRUE(r.errors.empty());
  // The calibration written back is the one of the backup, byte for byte in its text form.
  EXPECT_EQ(r.calibrationBefore, backupDigest);
  EXPECT_EQ(r.calibrationAfter, backupDigest);

  const auto sightings = SightingsIn(*store);
  ASSERT_EQ(sightings.size(), 1u);
  EXPECT_EQ(sightings[0].serialNumber, "SN1001");
  EXPECT_EQ(sightings[0].port, "COM3");
  EXPECT_EQ(sightings[0].station, "bench-7");
}

TEST_F(RecordedRun, AFailedAttemptKeepsItsProblemsAndNoCalibrationAfter) {
  Record();
  auto& c = TwoFound();
  // The package loses its files after the selection: the upgrade stops before the flash.
  for (const auto& entry : fs::recursive_directory_iterator(GetAppFolder(AppFolderVersions))) {
    // Only the .X files go; the rest of the package stays, so the selected version is still known
    // and the failure comes during the update itself.
    if (entry.path().extension() == ".X") fs::remove(entry.path());
  }
  EXPECT_EQ(c.A_UpdateDevices(), 0);
  const auto records = AttemptsIn(*OpenSqlite(temp_.str() + "/history.sqlite"));
  ASSERT_EQ(records.size(), 2u);
  for (const auto& r : records) {
    EXPECT_EQ(r.status, 5);
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_TRUE(r.errors[0].starts_with("Error: Firmware setup package is corrupted - "))
        << r.errors[0];
    // The target release repeats the starting one, because the record tells what is on the unit
    // after the attempt and not what was selected. Likewise the calibration after it is empty,
    // since none was written back.
    EXPECT_EQ(r.toRelease, r.fromRelease);
    EXPECT_FALSE(r.calibrationBefore.empty());
    EXPECT_EQ(r.calibrationAfter, "");
  }
  EXPECT_NE(records[0].id, records[1].id);
}

TEST_F(RecordedRun, AnUnwritableHistoryNeverStopsTheUpdateAndIsLoggedOnce) {
  Record();
  // SQLite cannot open a folder as a database file, so every write to the history fails from here
  // on.
  fs::create_directory(temp_.str() + "/history.sqlite");  // a folder where the file should be
  auto& c = TwoFound();
  EXPECT_EQ(c.A_UpdateDevices(), 2);
  const auto errors = HistoryErrors();
  // Two units are found and updated, yet the repeated failures leave a single log entry with a
  // single message.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].starts_with("The update history could not be written to ")) << errors[0];
}

class SharedHistory : public RecordedRun {
 protected:
  void SetUp() override {
    RecordedRun::SetUp();
    std::string problem;
    cluster_ = SharedCluster(problem);
    // The skip leaves uri_ empty and cluster_ null. TearDown still runs after a skipped SetUp,
    // which is why it tests the pointer.
    if (!cluster_) GTEST_SKIP() << problem;
    uri_ = FreshPgDatabase(*cluster_);
  }
  void TearDown() override {
    // The server is shared by the other tests of the program, so one that stopped it and then
    // failed halfway must not leave it down for the rest.
    if (cluster_ && !cluster_->Running()) cluster_->Start();
    RecordedRun::TearDown();
  }
  PgCluster* cluster_ = nullptr;
  std::string uri_;
};

TEST_F(SharedHistory, TwoStationsSeeEachOthersRecords) {
  auto station = [&](const std::string& name, const std::string& folder) {
    HistorySetup setup;
    // Each station has a local file of its own, so the shared database is the only place where
    // their records can meet.
    setup.localPath = temp_.str() + "/" + folder + ".sqlite";
    setup.sharedAddress = uri_;
    setup.station = name;
    setup.user = "op";
    return std::make_unique<SqlHistoryRecorder>(setup);
  };
  auto north = station("north", "n"), south = station("south", "s");
  UnitFacts unit{"QV-3360", "SN3001", "U1", "0003", "COM1", "10", "v10", "", ""};
  EXPECT_EQ(north->AttemptStarted(unit), "");
  // The release changes between start and finish, as an upgrade would do it. The record has to
  // take "10" from the first call and "11" from the second.
  unit.release = "11";
  EXPECT_EQ(north->AttemptFinished(unit, {4, "Updated successfully", {}}), "");
  unit.serialNumber = "SN3002";
  EXPECT_EQ(south->UnitSeen(unit), "");
  // South finishes an attempt that it never started, and this must still give a record.
  EXPECT_EQ(south->AttemptFinished(unit, {5, "Error(s)", {"Error: no answer"}}), "");

  for (auto* recorder : {north.get(), south.get()}) {
    std::string error;
    HistoryStore* store = recorder->ListingStore(error);
    ASSERT_TRUE(store) << error;
    const auto records = AttemptsIn(*store);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].station, "north");
    EXPECT_EQ(records[0].fromRelease, "10");
    EXPECT_EQ(records[0].toRelease, "11");
    EXPECT_EQ(records[1].station, "south");
    EXPECT_EQ(records[1].errors, std::vector<std::string>{"Error: no answer"});
    // Only south's UnitSeen counts as a sighting; the attempts add none of their own.
    EXPECT_EQ(SightingsIn(*store).size(), 1u);
  }
  EXPECT_FALSE(fs::exists(temp_.str() + "/n.sqlite"));  // nothing had to wait
}

TEST_F(SharedHistory, ARecordMadeWhileTheServerIsDownArrivesOnceItIsBack) {
  Record(uri_);
  auto& c = TwoFound();
  // The server stops only after the search, so the sightings of both units were made while it was
  // up and just the two attempts have to wait.
  ASSERT_TRUE(cluster_->Stop());
  EXPECT_EQ(c.A_UpdateDevices(), 2);  // the update does not wait for the history
  const auto errors = HistoryErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].starts_with("The shared update history could not be reached - "))
      << errors[0];
  // Both attempts are in the local file, which serves as the queue.
  EXPECT_EQ(AttemptsIn(*OpenSqlite(temp_.str() + "/history.sqlite")).size(), 2u);

  ASSERT_TRUE(cluster_->Start());
  EXPECT_EQ(recorder_->SendQueued(), "");
  // Sending again with an empty queue must neither report a problem nor add a record.
  EXPECT_EQ(recorder_->SendQueued(), "");
  c.A_SearchForConnectedDevices("COM1,COM2");
  auto shared = OpenPostgres(uri_);
  const auto records = AttemptsIn(*shared);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].status, 4);
  EXPECT_EQ(records[1].status, 4);
  // The second search sees the same two units again, so their sightings merge into the existing
  // rows instead of making four.
  EXPECT_EQ(SightingsIn(*shared).size(), 2u);
  EXPECT_TRUE(AttemptsIn(*OpenSqlite(temp_.str() + "/history.sqlite")).empty());
  EXPECT_EQ(HistoryErrors().size(), 1u);
}

// The server stored a record but the station never heard so: it sends it again, once more.
TEST_F(SharedHistory, ARecordSentAgainIsNotDuplicated) {
  Record(uri_);
  std::string error;
  ASSERT_TRUE(OpenPostgres(uri_)->AddAttempts({SampleAttempt(1)}, error)) << error;
  // The queue holds attempts 1 and 2 while the server already has 1, the state left when the
  // answer to a send was lost. Sending both must add only attempt 2.
  ASSERT_TRUE(OpenSqlite(temp_.str() + "/history.sqlite")
                  ->AddAttempts({SampleAttempt(1), SampleAttempt(2)}, error))
      << error;
  EXPECT_EQ(recorder_->SendQueued(), "");
  EXPECT_EQ(AttemptsIn(*OpenPostgres(uri_)),
            (std::vector<AttemptRecord>{SampleAttempt(1), SampleAttempt(2)}));
}

TEST_F(SharedHistory, APasswordInTheSettingsIsNeverUsed) {
  const std::string withPassword = "postgresql://postgres:s3cret@" + uri_.substr(22);
  HistorySetup setup = ProgramHistorySetup(withPassword);
  ASSERT_TRUE(setup.sharedFromSettings);
  setup.localPath = temp_.str() + "/history.sqlite";
  SqlHistoryRecorder recorder(setup);
  const UnitFacts unit{"QV-3310", "SN1", "U1", "0001", "COM1", "", "", "", ""};
  const std::string told = recorder.UnitSeen(unit);
  // The message has to name the problem without repeating the password itself.
  EXPECT_NE(told.find("password"), std::string::npos) << told;
  EXPECT_EQ(told.find("s3cret"), std::string::npos) << told;
  EXPECT_EQ(recorder.UnitSeen(unit), "");  // told once
  EXPECT_TRUE(SightingsIn(*OpenPostgres(uri_)).empty());
  // Two calls for the same unit leave one row, because sightings of one unit merge in the queue as
  // well.
  EXPECT_EQ(SightingsIn(*OpenSqlite(setup.localPath)).size(), 1u);  // kept in the queue
}

}  // namespace
}  // namespace qv::test
