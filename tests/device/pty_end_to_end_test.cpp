// Identification over the real serial path: qvtool talks through QSerialPort to qvsim's
// pseudo-terminal, speed changes included.
#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>

#include "flash_image.h"
#include "run_program.h"
#include "sim_process.h"
#include "temp_dir.h"
#include "version_package.h"

namespace qv::test {
namespace {

// Covers the whole path with two real processes. The QVUPDATE_PORTS setting maps the name COM3 to
// the link that the emulator serves, and XDG_DATA_HOME moves the tool's data folder into the
// temporary directory, so the backup it writes can be found there and goes away with the test.
TEST(PtyEndToEnd, IdentifyThroughQvsim) {
  TempDir dir;
  const std::string link = dir.str() + "/com3";
  SimProcess sim(QVSIM_PATH, {"--model", "QV-4480", "--link", link});
  // The tool may be started only once the link is being served, so a failed start ends the test
  // here instead of showing up as a port error.
  ASSERT_TRUE(sim.ready());
  const auto result = RunProgram(QVTOOL_PATH, {"identify", "COM3", "--json"},
                                 {{"QVUPDATE_PORTS", "COM3=" + link},
                                  {"XDG_DATA_HOME", dir.str() + "/data"},
                                  {"QT_QPA_PLATFORM", "offscreen"}});
  sim.stop();
  EXPECT_EQ(result.exitCode, 0) << result.err;
  // The fields are matched as text, so the space after each colon is part of what is expected. The
  // last one checks only that an errors list is present, not that it is empty.
  for (const char* field :
       {R"("model": "QV-4480")", R"("mode": "bootloader")", R"("unitId": "10A3F00000000001")",
        R"("serialNumber": "SN001234")", R"("imageNumber": 102)", R"("status": 0)",
        R"("calibrationSaved": true)", R"("name": "4480R102A.X")", R"("errors": [)"}) {
    EXPECT_NE(result.out.find(field), std::string::npos) << field << "\n" << result.out;
  }
  const auto calibration = sim::CalibrationFile("10A3F00000000001");
  // Builds the text form of the backup: file ID, item count, then two lines per item, each ended
  // by CR LF. An item with ID 0, type 3 and the data "x" gives "0,-1,3,1" and then "x".
  std::string expected = std::to_string(calibration.fileId) + "\r\n" +
                         std::to_string(calibration.items.size()) + "\r\n";
  for (const auto& item : calibration.items) {
    expected += std::to_string(item.id) + ",-1," + std::to_string(item.type) + "," +
                std::to_string(item.data.size()) + "\r\n" + item.data + "\r\n";
  }
  // The unit ID names the backup file, and the comparison is byte for byte, line ends included.
  EXPECT_EQ(ReadFile(dir.str() + "/data/Veltrane/qvUpdate/Backup/10A3F00000000001.apf"), expected);
}

TEST(PtyEndToEnd, UpgradeAndVerifyThroughQvsim) {
  TempDir dir;
  const std::string link = dir.str() + "/com3";
  const std::string dump = dir.str() + "/flash.txt";
  const std::string folder = dir.str() + "/versions/103";
  MakeVersion(folder, TypicalPackage());
  SimProcess sim(QVSIM_PATH, {"--model", "QV-3310", "--link", link, "--dump", dump});
  ASSERT_TRUE(sim.ready());
  const std::map<std::string, std::string> env{{"QVUPDATE_PORTS", "COM3=" + link},
                                               {"XDG_DATA_HOME", dir.str() + "/data"}};

  const auto upgrade =
      RunProgram(QVTOOL_PATH, {"upgrade", "COM3", "--firmware", folder, "--json"}, env);
  EXPECT_EQ(upgrade.exitCode, 0) << upgrade.out << upgrade.err;
  // The first progress report has to open the output, so a notice printed ahead of it fails the
  // test.
  EXPECT_TRUE(
      upgrade.out.starts_with(R"({"operation":"","percent":0,"title":"Verifying Setup Package"})"))
      << upgrade.out;
  EXPECT_NE(upgrade.out.find(R"({"operation":"","percent":100,"title":"Setup Complete"})"),
            std::string::npos);
  // The empty errors list is part of the text looked for, so a run that reports success along with
  // an error does not pass.
  EXPECT_NE(
      upgrade.out.find(
          R"({"cancelled":false,"errors":[],"status":4,"statusMessage":"Updated successfully")"),
      std::string::npos)
      << upgrade.out;

  // A second run of the tool checks the same emulated unit, so the emulator has to keep running
  // between the two commands.
  const auto verify = RunProgram(QVTOOL_PATH, {"verify", "COM3", "--firmware", folder}, env);
  EXPECT_EQ(verify.exitCode, 0) << verify.out << verify.err;
  // The emulator writes its dump when it is stopped, so the file can be read only after this call.
  sim.stop();
  const std::string flash = ReadFile(dump);
  for (const char* text :
       {"3310R103A.X", "3310R103B.X", "Script TESTS.APF", "Flash Version Information"}) {
    EXPECT_NE(flash.find(text), std::string::npos) << text << "\n" << flash;
  }
}

// Ctrl+C during the boot transfer: the unit stays in its bootloader and qvtool says so.
TEST(PtyEndToEnd, CancelledUpgradeSaysSo) {
  struct Case {
    bool json;
    const char* duringTransfer;  // output that shows the transfer has begun
    const char* result;
  } cases[] = {
      {true, R"("operation":"Loading BOOT.X")",
       R"({"cancelled":true,"errors":[],"status":1,"statusMessage":"Upgrade cancelled")"},
      {false, "Loading Primary Firmware Application\n", "Status 1  Upgrade cancelled\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    TempDir dir;
    const std::string link = dir.str() + "/com3";
    const std::string folder = dir.str() + "/versions/103";
    PackageContents contents = TypicalPackage();
    // A long boot file keeps the transfer going long enough for the signal to arrive in the middle
    // of it.
    contents.bootRecords = 2000;
    MakeVersion(folder, contents);
    SimProcess sim(QVSIM_PATH, {"--model", "QV-3310", "--link", link});
    ASSERT_TRUE(sim.ready());
    std::vector<std::string> args{"upgrade", "COM3", "--firmware", folder};
    if (c.json) args.push_back("--json");
    bool interrupted = false;
    const auto upgrade =
        RunProgram(QVTOOL_PATH, args,
                   {{"QVUPDATE_PORTS", "COM3=" + link}, {"XDG_DATA_HOME", dir.str() + "/data"}},
                   true, [&](int pid, const std::string& out) {
                     // The callback can run again after the text has appeared; the flag limits the
                     // run to one SIGINT.
                     if (!interrupted && out.find(c.duringTransfer) != std::string::npos) {
                       interrupted = true;
                       kill(pid, SIGINT);
                     }
                   });
    sim.stop();
    // A cancelled upgrade exits with 1 even though its errors list is empty and its status is back
    // at 1.
    EXPECT_EQ(upgrade.exitCode, 1) << upgrade.err;
    EXPECT_NE(upgrade.out.find(c.result), std::string::npos) << upgrade.out;
  }
}

// No emulator is started, because these runs have to end before a unit is needed. Wrong arguments
// exit with 2, while a well-formed command whose firmware folder cannot be used exits with 1.
TEST(PtyEndToEnd, CommandLineMistakes) {
  TempDir dir;
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* message;
  } cases[] = {
      {{"identify"}, 2, "expected one PORT"},
      {{"upgrade", "COM3"}, 2, "--firmware VERSIONDIR is required"},
      {{"verify", "COM3", "--firmware", "missing"},
       1,
       "Unable to use the firmware in missing - Error reading setup.dat file - "},
  };
  for (const auto& c : cases) {
    const auto result = RunProgram(QVTOOL_PATH, c.args, {{"XDG_DATA_HOME", dir.str()}});
    EXPECT_EQ(result.exitCode, c.exitCode) << c.args[0];
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
}

// COM3 is mapped to a path that does not exist, so opening it fails. The expected text stops at
// the dash because the reason after it comes from the system.
TEST(PtyEndToEnd, NothingOnThePort) {
  TempDir dir;
  const auto result = RunProgram(
      QVTOOL_PATH, {"identify", "COM3"},
      {{"QVUPDATE_PORTS", "COM3=" + dir.str() + "/none"}, {"XDG_DATA_HOME", dir.str() + "/data"}});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("Unable to open COM3 - "), std::string::npos) << result.err;
}

}  // namespace
}  // namespace qv::test
