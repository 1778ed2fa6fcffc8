// qvtool ports and send, run as a technician would, against a pseudo-terminal peer.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "pty_pair.h"
#include "run_program.h"
#include "temp_dir.h"

namespace qv {
namespace {

// Runs the program at QVTOOL_PATH and checks its exit code, output and error text. Each run maps
// COM7 to the slave side of pty_ through the environment and points the data folder at home_, so a
// ports.dat must be written there before the run. Tests that need an answer call startPeer()
// first; its thread plays the instrument on the master side until TearDown stops it.
class QvtoolComm : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(pty_.ok()); }
  // The flag must be set before the join, since the peer's loop ends on nothing else. The join
  // must come before the members go, because the thread uses pty_ and destroying a joinable thread
  // ends the process. Tests without a peer have nothing to join.
  void TearDown() override {
    stop_ = true;
    if (peer_.joinable()) peer_.join();
  }
  test::ProgramResult run(const std::vector<std::string>& args) {
    return test::RunProgram(
        QVTOOL_PATH, args,
        {{"XDG_DATA_HOME", home_.str()}, {"QVUPDATE_PORTS", "COM7=" + pty_.slavePath()}});
  }
  // Answers "?HS2" with the banner and stays silent otherwise, on its own thread while qvtool
  // runs.
  void startPeer() {
    peer_ = std::thread([this] {
      // Lives outside the polling loop, so a command that arrives in pieces is still put together.
      std::string line;
      while (!stop_) {
        pollfd p{pty_.master(), POLLIN, 0};
        // The 20 ms limit lets the loop notice stop_ even when no bytes come.
        if (::poll(&p, 1, 20) <= 0) continue;
        char c;
        // The master is non-blocking, so the read fails once the input is drained and control
        // returns to the poll. A blocking read would hang here and hold up the join.
        while (::read(pty_.master(), &c, 1) == 1) {
          if (c != '\r') {
            line += c;
            continue;
          }
          if (line == "?HS2") pty_.write("QV-3310\r");
          line.clear();
        }
      }
    });
  }

  test::TempDir home_;
  test::PtyPair pty_;
  std::thread peer_;
  // Atomic because the test thread sets it while the peer's thread reads it.
  std::atomic<bool> stop_{false};
};

TEST_F(QvtoolComm, PortsShowsTheMappedNames) {
  home_.write("Veltrane/qvUpdate/ports.dat", "[PORTS]\r\nCOM12=/dev/ttyQV\r\n");
  auto r = run({"ports", "--json"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Looks for fragments, so other entries in the listing do not matter.
  EXPECT_NE(r.out.find("\"device\": \"" + pty_.slavePath() + "\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"source\": \"QVUPDATE_PORTS\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"name\": \"COM12\""), std::string::npos) << r.out;
  r = run({"ports"});
  EXPECT_NE(r.out.find("COM7    " + pty_.slavePath() + "  (QVUPDATE_PORTS)"), std::string::npos)
      << r.out;
}

// A ports.dat that cannot be read changes nothing the commands do, but they say so.
TEST_F(QvtoolComm, UnreadablePortsFileIsReportedAndLeftOut) {
  // A folder in the file's place cannot be read as a file whatever rights the user has, whereas
  // removing permissions would not stop root.
  std::filesystem::create_directories(home_.path() / "Veltrane/qvUpdate/ports.dat");
  const std::string warning = "ports.dat not used: Unable to read " + home_.str() +
                              "/Veltrane/qvUpdate/ports.dat - Is a directory\n";
  startPeer();
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"ports"}, "COM7    " + pty_.slavePath() + "  (QVUPDATE_PORTS)"},
      {{"send", "COM7", "?HS2"}, "QV-3310\n"},
  };
  for (const auto& c : cases) {
    auto r = run(c.args);
    EXPECT_EQ(r.exitCode, 0) << c.args[0] << r.err;
    EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    // Compares the whole error text: the warning appears once and nothing else does.
    EXPECT_EQ(r.err, warning) << c.args[0];
  }
}

TEST_F(QvtoolComm, SendPrintsEachAnswerOrTheChannelMessage) {
  startPeer();
  // The peer ignores ?XX, so that command runs into the 200 ms limit. The first answer is still
  // printed, and only the exit code and the error text show the failure.
  auto r = run({"send", "COM7", "?HS2", "?XX", "--timeout", "200"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "QV-3310\n");
  EXPECT_EQ(r.err, "Timeout waiting for response from ?XX\n");
  r = run({"send", "COM7", "?HS2", "--baud", "115200"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "QV-3310\n");
}

TEST_F(QvtoolComm, SendFailuresAndUsage) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string err;
  };
  // Exit code 1 means the channel could not be opened, 2 that the arguments were wrong. None of
  // these cases needs an answer, so no peer is started.
  const Case cases[] = {
      {{"send", "COM99", "?HS2"}, 1, "Error opening COM port: COM99 does not exist\n"},
      {{"send", "LPT1", "?HS2"}, 1, "LINK type LPT1 is not supported\n"},
      {{"send", "COM7"}, 2, "qvtool send: a port and a command are needed\n"},
      {{"send", "COM7", "?", "--baud", "fast"}, 2, "qvtool send: --baud needs a whole number\n"},
  };
  for (const Case& c : cases) {
    auto r = run(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args[1];
    // Only the start is compared, which allows further text after the message.
    EXPECT_TRUE(r.err.starts_with(c.err)) << r.err;
  }
}

}  // namespace
}  // namespace qv
