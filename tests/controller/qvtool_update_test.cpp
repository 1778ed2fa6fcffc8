// qvtool search and update over the real serial path: three units of qvsim on
// pseudo-terminals, a per-user database of one version per model.
#include <gtest/gtest.h>

#include <fstream>

#include "run_program.h"
#include "sim_process.h"
#include "temp_dir.h"
#include "version_package.h"

namespace qv::test {
namespace {

class QvtoolUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int32_t type : {1, 2, 3}) {
      const char* model = type == 1 ? "QV-3310" : type == 2 ? "QV-4480" : "QV-3360";
      MakeVersion(dir_.str() + "/data/Veltrane/qvUpdate/Versions/" + model + "/0001/103",
                  TypicalPackage(type));
    }
  }
  // qvsim with a QV-3310 on COM1, a QV-4480 on COM2 and a QV-3360 on COM3; extra settings for
  // the QV-4480.
  std::vector<std::string> SimArgs(const std::vector<std::string>& extra4480 = {}) const {
    std::vector<std::string> args{"--exit-with-parent",
                                  "--model",
                                  "QV-3310",
                                  "--unit-id",
                                  "10A3F00000000001",
                                  "--serial",
                                  "SN110001",
                                  "--link",
                                  Link(1),
                                  "--model",
                                  "QV-4480",
                                  "--unit-id",
                                  "10A3F00000000002",
                                  "--serial",
                                  "SN120002",
                                  "--link",
                                  Link(2)};
    args.insert(args.end(), extra4480.begin(), extra4480.end());
    for (const char* a : {"--model", "QV-3360", "--unit-id", "10A3F00000000003", "--serial",
                          "SN140003", "--link"}) {
      args.push_back(a);
    }
    args.push_back(Link(3));
    return args;
  }
  std::string Link(int n) const { return dir_.str() + "/com" + std::to_string(n); }
  ProgramResult Qvtool(const std::vector<std::string>& args) const {
    return RunProgram(
        QVTOOL_PATH, args,
        {{"QVUPDATE_PORTS", "COM1=" + Link(1) + ";COM2=" + Link(2) + ";COM3=" + Link(3)},
         {"XDG_DATA_HOME", dir_.str() + "/data"}});
  }
  static size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
  TempDir dir_;
};

TEST_F(QvtoolUpdate, SearchListsEveryUnitWithItsSelection) {
  SimProcess sim(QVSIM_PATH, SimArgs());
  ASSERT_TRUE(sim.ready());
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
  SimProcess sim(QVSIM_PATH, SimArgs());
  ASSERT_TRUE(sim.ready());
  const auto result = Qvtool({"update", "--ports", "COM1,COM2,COM3", "--json"});
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_EQ(Count(result.out, R"("statusMessage":"Updated successfully")"), 3u) << result.out;
  EXPECT_NE(result.out.find(R"("port":"COM2","serialNumber":"SN120002","title":)"),
            std::string::npos)
      << result.out;
}

TEST_F(QvtoolUpdate, OneFailingUnitIsReportedAndTheOthersUpdated) {
  SimProcess sim(QVSIM_PATH, SimArgs({"--refuse-save", "all"}));
  ASSERT_TRUE(sim.ready());
  const auto result = Qvtool({"update", "--ports", "COM1,COM2,COM3"});
  EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
  EXPECT_EQ(Count(result.out, "Updated successfully"), 2u) << result.out;
  EXPECT_NE(result.err.find("Warnings/Errors encountered while upgrading QV-4480 (Serial # "
                            "SN120002)"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("  Error: "), std::string::npos) << result.err;
  const std::string errors = ReadFile(dir_.str() + "/data/Veltrane/qvUpdate/errors.txt");
  EXPECT_NE(errors.find(" - Warnings/Errors encountered while upgrading QV-4480"),
            std::string::npos)
      << errors;
  EXPECT_NE(
      result.err.find("have been written to " + dir_.str() + "/data/Veltrane/qvUpdate/errors.txt"),
      std::string::npos);
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

TEST_F(QvtoolUpdate, UpgradeRefusesAVersionOfAnotherIdCode) {
  const std::string folder = dir_.str() + "/other/103";
  MakeVersion(folder, TypicalPackage(1));
  std::string setup = ReadFile(folder + "/setup.dat");
  setup.replace(setup.find("ID=0001"), 7, "ID=0002");
  std::ofstream(folder + "/setup.dat", std::ios::binary) << setup;
  SimProcess sim(QVSIM_PATH, SimArgs());
  ASSERT_TRUE(sim.ready());
  const auto result = Qvtool({"upgrade", "COM1", "--firmware", folder});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("Unable to use the firmware in " + folder +
                            " - it is for ID code 0002 but the unit's ID code is 0001"),
            std::string::npos)
      << result.err;
}

}  // namespace
}  // namespace qv::test
