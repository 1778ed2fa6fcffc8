// qvtool search and update over the real serial path: three units of qvsim on
// pseudo-terminals, a per-user database of one version per model.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "sim_bed.h"
#include "version_package.h"

namespace qv::test {
namespace {

class QvtoolUpdate : public ::testing::Test {
 protected:
  // A QV-3310 on COM1, a QV-4480 on COM2 (with extra settings) and a QV-3360 on COM3.
  bool StartSim(const std::vector<std::string>& extra4480 = {}) {
    SimUnit qv4480 = SimBed::Unit(2, 2);
    qv4480.settings = extra4480;
    return bed_.Start({SimBed::Unit(1, 1), qv4480, SimBed::Unit(3, 3)});
  }
  ProgramResult Qvtool(const std::vector<std::string>& args) const {
    return bed_.Run(QVTOOL_PATH, args);
  }
  static size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
  SimBed bed_;
};

TEST_F(QvtoolUpdate, SearchListsEveryUnitWithItsSelection) {
  ASSERT_TRUE(StartSim());
  const auto result = Qvtool({"search", "--ports", "COM1,COM2,COM3,COM4", "--json"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  for (const char* field :
       {R"("port": "COM1")", R"("serialNumber": "SN110001")", R"("model": "QV-4480")",
        R"x("selectedVersion": "103 (1.03A)")x", R"x("statusMessage": "Release 103  (1.03A)")x"}) {
    EXPECT_NE(result.out.find(field), std::string::npos) << field << "\n" << result.out;
  }
  EXPECT_EQ(Count(result.out, R"("selected": true)"), 3u) << result.out;

  const auto none = Qvtool({"search", "--ports", "COM4"});
  EXPECT_EQ(none.exitCode, 1);
}

TEST_F(QvtoolUpdate, AllThreeUpdatedInOneRun) {
  ASSERT_TRUE(StartSim());
  const auto result = Qvtool({"update", "--ports", "COM1,COM2,COM3", "--json"});
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_EQ(Count(result.out, R"("statusMessage":"Updated successfully")"), 3u) << result.out;
  EXPECT_NE(result.out.find(R"("port":"COM2","serialNumber":"SN120002","title":)"),
            std::string::npos)
      << result.out;
}

TEST_F(QvtoolUpdate, OneFailingUnitIsReportedAndTheOthersUpdated) {
  ASSERT_TRUE(StartSim({"--refuse-save", "all"}));
  const auto result = Qvtool({"update", "--ports", "COM1,COM2,COM3"});
  EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
  EXPECT_EQ(Count(result.out, "Updated successfully"), 2u) << result.out;
  EXPECT_NE(result.err.find("Warnings/Errors encountered while upgrading QV-4480 (Serial # "
                            "SN120002)"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("  Error: "), std::string::npos) << result.err;
  const std::string errors = ReadFile(bed_.UserFolder() + "/errors.txt");
  EXPECT_NE(errors.find(" - Warnings/Errors encountered while upgrading QV-4480"),
            std::string::npos)
      << errors;
  EXPECT_NE(result.err.find("have been written to " + bed_.UserFolder() + "/errors.txt"),
            std::string::npos);
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

TEST_F(QvtoolUpdate, UpgradeRefusesAVersionOfAnotherIdCode) {
  const std::string folder = bed_.dir().str() + "/other/103";
  MakeVersion(folder, TypicalPackage(1));
  std::string setup = ReadFile(folder + "/setup.dat");
  setup.replace(setup.find("ID=0001"), 7, "ID=0002");
  std::ofstream(folder + "/setup.dat", std::ios::binary) << setup;
  ASSERT_TRUE(StartSim());
  const auto result = Qvtool({"upgrade", "COM1", "--firmware", folder});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("Unable to use the firmware in " + folder +
                            " - it is for ID code 0002 but the unit's ID code is 0001"),
            std::string::npos)
      << result.err;
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

// One answer of the search's identification lost or garbled: either the retry absorbs it, or
// the run fails naming the port. Never "nothing to update" with exit 0 for a unit it could not
// read, and every line of --json is a JSON document. With no QV-3310 version in the database an
// identified unit has nothing to update, which keeps each row short.
void IdentificationFaults(const std::string& fault, int first, int last) {
  int unidentified = 0;
  for (int k = first; k <= last; ++k) {
    SCOPED_TRACE(fault + " " + std::to_string(k));
    SimBed bed;
    std::filesystem::remove_all(bed.UserFolder() + "/Versions/QV-3310");
    SimUnit unit = SimBed::Unit(1, 1);
    unit.settings = {fault, std::to_string(k)};
    ASSERT_TRUE(bed.Start({unit}));
    const auto text = bed.Run(QVTOOL_PATH, {"update", "--ports", "COM1"});
    if (text.exitCode == 0) {
      EXPECT_EQ(text.out, "Nothing to update\n") << text.err;
    } else {
      EXPECT_EQ(text.exitCode, 1) << text.out << text.err;
      ++unidentified;
      EXPECT_NE(text.err.find("The unit on COM1 answered but could not be identified"),
                std::string::npos)
          << text.err;
    }
    const auto json = bed.Run(QVTOOL_PATH, {"update", "--ports", "COM1", "--json"});
    std::istringstream lines(json.out);
    int documents = 0;
    for (std::string line; std::getline(lines, line); ++documents) {
      QJsonParseError error{};
      QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
      EXPECT_EQ(error.error, QJsonParseError::NoError) << line;
    }
    EXPECT_GE(documents, 1) << json.err;
    EXPECT_NE(json.out.find("\"exitCode\":" + std::to_string(json.exitCode)), std::string::npos)
        << json.out;
  }
  EXPECT_GT(unidentified, 0) << "no row reached the identification's failure";
}

// Split in halves: each row runs qvtool twice against a fresh emulator.
TEST(QvtoolIdentificationFaults, OneOfTheFirstAnswersLost) {
  IdentificationFaults("--drop", 1, 7);
}

TEST(QvtoolIdentificationFaults, OneOfTheLaterAnswersLost) {
  IdentificationFaults("--drop", 8, 14);
}

TEST(QvtoolIdentificationFaults, OneOfTheFirstAnswersGarbled) {
  IdentificationFaults("--garble-answer", 1, 7);
}

TEST(QvtoolIdentificationFaults, OneOfTheLaterAnswersGarbled) {
  IdentificationFaults("--garble-answer", 8, 14);
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

// The process id of this test's child running program, 0 while there is none.
int ChildRunning(const std::string& program) {
  const auto wanted = std::filesystem::canonical(program);
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::istringstream children(ReadFile((task.path() / "children").string()));
    for (int pid = 0; children >> pid;) {
      std::error_code error;
      const auto exe =
          std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
      if (!error && exe == wanted) return pid;
    }
  }
  return 0;
}

// Ctrl+C while the search still waits on two late units: the unit already found is not
// switched to its bootloader, let alone rewritten.
TEST_F(QvtoolUpdate, InterruptedSearchTouchesNoUnit) {
  SimUnit late2 = SimBed::Unit(2, 2), late3 = SimBed::Unit(3, 3);
  late2.settings = late3.settings = {"--slow", "3000"};  // later than every answer is waited for
  ASSERT_TRUE(bed_.Start({SimBed::Unit(1, 1), late2, late3}));
  ProgramResult result;
  std::thread run([&] { result = Qvtool({"update", "--ports", "COM1,COM2,COM3"}); });
  int pid = 0;
  for (int i = 0; i < 500 && pid == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    pid = ChildRunning(QVTOOL_PATH);
  }
  ASSERT_NE(pid, 0);
  // The start pause and COM1 take less; COM2 and COM3 are probed for 8 s after them.
  std::this_thread::sleep_for(std::chrono::milliseconds(4500));
  kill(pid, SIGINT);
  run.join();
  EXPECT_EQ(result.exitCode, 130) << result.out << result.err;
  EXPECT_EQ(result.out.find(" on COM1\n"), std::string::npos) << result.out;  // no upgrade began
  EXPECT_NE(result.out.find("Cancelled\n"), std::string::npos) << result.out;
}

}  // namespace
}  // namespace qv::test
