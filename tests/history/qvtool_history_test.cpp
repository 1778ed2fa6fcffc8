/*
 * Runs the qvtool program's history command as a separate process and checks its exit code, output
 * and error text. Fill writes records straight into an SQLite file, and Run starts the program
 * with XDG_DATA_HOME set to the same temporary folder, so both sides meet at that one file. JsonOf
 * turns the printed text into an array for the checks. With a PostgreSQL address as the shared
 * history, the local file acts as a queue that is sent there first.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <filesystem>

#include "history_fixtures.h"
#include "run_program.h"

namespace qv::test {
namespace {

class QvtoolHistory : public testing::Test {
 protected:
  void SetUp() override {
    const std::string folder = temp_.str() + "/Veltrane/qvUpdate";
    std::filesystem::create_directories(folder);
    localPath_ = folder + "/history.sqlite";
  }
  // The ASSERT macros need a void function and leave only this one, so a test still goes on to its
  // own checks after a failed Fill.
  void Fill(const std::vector<AttemptRecord>& records) {
    std::string error;
    auto store = HistoryStore::OpenSqlite(localPath_, error);
    ASSERT_TRUE(store) << error;
    ASSERT_TRUE(store->AddAttempts(records, error)) << error;
  }
  // Puts the subcommand in front, so that tests pass only its options. Without a shared address
  // the variable is handed over empty, and the tests then expect the local file to be listed.
  ProgramResult Run(std::vector<std::string> args, const std::string& shared = "") {
    args.insert(args.begin(), "history");
    return RunProgram(QVTOOL_PATH, args,
                      {{"XDG_DATA_HOME", temp_.str()}, {"QVUPDATE_HISTORY", shared}});
  }
  // Output that is no JSON fails the expectation and gives an empty array, so callers check the
  // size before they index.
  static QJsonArray JsonOf(const ProgramResult& result) {
    QJsonParseError error;
    const auto doc = QJsonDocument::fromJson(QByteArray::fromStdString(result.out), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << result.out;
    return doc.array();
  }

  TempDir temp_;
  std::string localPath_;
};

TEST_F(QvtoolHistory, JsonHasTheNamedFieldsAndTheValuesAsStored) {
  AttemptRecord hostile = SampleAttempt(2);
  // The length is given because the text holds a zero byte, where a plain literal would end. The 7
  // bytes are S, a quote, N, zero, line feed, comma and 0xE9, which is no valid UTF-8 by itself.
  hostile.serialNumber = std::string("S\"N\0\n,\xe9", 7);
  hostile.errors = {"Error: \"quoted\"\r\n"};
  Fill({SampleAttempt(1), hostile});
  const auto result = Run({"--json"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const QJsonArray array = JsonOf(result);
  ASSERT_EQ(array.size(), 2);
  const QJsonObject first = array[0].toObject();
  for (const char* name : {"time", "station", "user", "model", "serialNumber", "unitId", "port",
                           "fromRelease", "toRelease", "status", "statusMessage", "errors",
                           "calibrationBefore", "calibrationAfter"}) {
    EXPECT_TRUE(first.contains(name)) << name;
  }
  const AttemptRecord s = SampleAttempt(1);
  EXPECT_EQ(first["time"].toString().toStdString(), s.startTime);
  EXPECT_EQ(first["station"].toString().toStdString(), s.station);
  EXPECT_EQ(first["unitId"].toString().toStdString(), s.unitId);
  EXPECT_EQ(first["toRelease"].toString().toStdString(), s.toRelease);
  EXPECT_EQ(first["status"].toInt(), 4);
  EXPECT_EQ(first["errors"].toArray().size(), 2);
  EXPECT_EQ(first["calibrationAfter"].toString().toStdString(), s.calibrationAfter);
  const QJsonObject second = array[1].toObject();
  // Each stored byte must come back as the character with the same code, so 0xE9 is read as U+00E9
  // and the zero byte does not cut the text.
  EXPECT_EQ(second["serialNumber"].toString(), QString::fromLatin1(hostile.serialNumber.data(), 7));
  EXPECT_EQ(second["errors"].toArray()[0].toString(), "Error: \"quoted\"\r\n");
}

TEST_F(QvtoolHistory, FiltersChooseTheAttempts) {
  Fill({SampleAttempt(1), SampleAttempt(2), SampleAttempt(3)});
  struct Case {
    std::vector<std::string> args;
    int count;
  };
  // Filters given together must all match: SN2 alone finds 1 attempt, but with station-3 added it
  // finds 0. The unit ID case joins option and value with an equals sign, so both ways of writing
  // them are covered.
  for (const Case& c : std::vector<Case>{{{}, 3},
                                         {{"--serial", "SN2"}, 1},
                                         {{"--unit-id=10A3F3"}, 1},
                                         {{"--station", "station-1"}, 1},
                                         {{"--since", "2024-05-01T08:00:02Z"}, 2},
                                         {{"--since", "2030-01-01"}, 0},
                                         {{"--serial", "SN2", "--station", "station-3"}, 0}}) {
    auto args = c.args;
    args.push_back("--json");
    const auto result = Run(args);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(JsonOf(result).size(), c.count) << (c.args.empty() ? "" : c.args[0]);
  }
}

TEST_F(QvtoolHistory, CsvQuotesWhatNeedsQuoting) {
  AttemptRecord r = SampleAttempt(1);
  r.statusMessage = "done, \"really\"";
  Fill({r});
  const auto result = Run({"--csv"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(
      result.out.starts_with("time,station,user,model,serialNumber,unitId,port,"
                             "fromRelease,toRelease,status,statusMessage,errors,"
                             "calibrationBefore,calibrationAfter,"))
      << result.out;
  // A quote inside a quoted field is doubled, and the comma in the message is why the field is
  // quoted at all. The two errors share one field, parted by a line feed.
  EXPECT_NE(result.out.find(",4,\"done, \"\"really\"\"\",\"Warning: w1\nError: e1\","),
            std::string::npos)
      << result.out;
}

TEST_F(QvtoolHistory, UsageErrorsAndAnEmptyHistory) {
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--json", "--csv"}, {"--since", "yesterday"}, {"--since", "2024-13-01"}, {"extra"}}) {
    // Wrong usage has its own exit code, 2, apart from the 1 for a history that cannot be read.
    EXPECT_EQ(Run(args).exitCode, 2) << args[0];
  }
  std::filesystem::remove(localPath_);
  const auto result = Run({"--json"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, "[]\n");
  // Listing must not create the history file as a side effect.
  EXPECT_FALSE(std::filesystem::exists(localPath_));
}

TEST_F(QvtoolHistory, ASharedHistoryIsListedAfterTheQueueWasSent) {
  std::string problem;
  PgCluster* cluster = SharedCluster(problem);
  if (!cluster) GTEST_SKIP() << problem;
  const std::string uri = FreshPgDatabase(*cluster);
  Fill({SampleAttempt(2)});  // waiting in the queue
  HistoryAddress address;
  std::string error;
  ASSERT_TRUE(ParseHistoryAddress(uri, address, error));
  ASSERT_TRUE(HistoryStore::OpenPostgres(address, error)->AddAttempts({SampleAttempt(1)}, error));
  const auto result = Run({"--json"}, uri);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const QJsonArray array = JsonOf(result);
  ASSERT_EQ(array.size(), 2);
  // SN2 was only in the local queue, so finding it beside the shared attempt shows that the queue
  // was sent before the list was read.
  EXPECT_EQ(array[1].toObject()["serialNumber"].toString(), "SN2");

  ASSERT_TRUE(cluster->Stop());
  const auto down = Run({"--json"}, uri);
  EXPECT_EQ(down.exitCode, 1);
  EXPECT_TRUE(down.err.starts_with("The update history cannot be read - ")) << down.err;
  // Later tests may use the same cluster, so it is started again. While it is down only EXPECT is
  // used, since an ASSERT would leave the test before this line.
  cluster->Start();
}

}  // namespace
}  // namespace qv::test
