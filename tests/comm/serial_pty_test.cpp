// The real serial path: QSerialPort on a pseudo-terminal found through its COM name, on the real
// clock with the Qt event pump.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "com_generic.h"
#include "pty_pair.h"
#include "qt_event_pump.h"
#include "qt_serial_port.h"
#include "timing.h"

namespace qv {
namespace {

using test::PtyPair;

// Drives cls_QVComGeneric through Qt's serial port and a pseudo-terminal in real time. The channel
// opens the slave side as COM7 while the test writes, reads or answers on the master. Waits on
// clock_ run pump_, which lets Qt deliver received bytes and also runs the respond() handler, all
// in one thread. A plain sleep does neither, and some tests use that to keep bytes unread.
class SerialPtyTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(pty_.ok()); }
  QtSerialPortProvider ports() const {
    // With no ports file and no listed ports, COM7 is the only name that exists.
    return QtSerialPortProvider(ComPortMap::Build("COM7=" + pty_.slavePath(), "", {}));
  }
  PtyPair pty_;
  QtEventPump pump_;
  // Declared after pump_, whose address it is given, so the pump is built first and destroyed
  // last.
  SystemClock clock_{&pump_};
};

TEST_F(SerialPtyTest, CommandAndAnswerThroughTheComName) {
  auto provider = ports();
  cls_QVComGeneric channel(clock_, provider);
  std::string err, response;
  ASSERT_TRUE(channel.A_ComOpen("LINK=COM7\r\nBAUD=9600\r\nTIMEOUT=2000", err)) << err;
  // Both sides of a pseudo-terminal share their line settings on Linux, so the master shows the
  // speed that the channel set on the slave.
  EXPECT_EQ(pty_.speed(), B9600);
  pty_.respond([](const std::string& line) { return line == "?HS2" ? "QV-3310\r" : "?\r"; });
  ASSERT_TRUE(channel.A_ComSendText("?HS2", response, true, err, "QV-3310")) << err;
  ASSERT_TRUE(channel.A_ComSendText("XX", response, true, err)) << err;
  EXPECT_EQ(response, "?");
}

TEST_F(SerialPtyTest, HungUpPeerEndsInTimeout) {
  auto provider = ports();
  cls_QVComGeneric channel(clock_, provider);
  std::string err, response;
  ASSERT_TRUE(channel.A_ComOpen("LINK=COM7\r\nTIMEOUT=300", err)) << err;
  // The peer goes away after a successful open. The channel reports this as its ordinary time-out
  // after 300 ms, not as a port error.
  pty_.hangUp();
  EXPECT_FALSE(channel.A_ComSendText("?HS2", response, true, err));
  EXPECT_EQ(err, "Timeout waiting for response from ?HS2");
}

TEST_F(SerialPtyTest, ReopenAtAnotherSpeedKeepsThePort) {
  auto provider = ports();
  cls_QVComGeneric channel(clock_, provider);
  std::string err, response;
  ASSERT_TRUE(channel.A_ComOpen("LINK=COM7\r\nBAUD=9600\r\nTIMEOUT=2000", err)) << err;
  // There is no LINK and no close before it: the open channel stays on COM7 and takes the new
  // speed.
  ASSERT_TRUE(channel.A_ComOpen("BAUD=115200\r\n", err)) << err;
  EXPECT_EQ(pty_.speed(), B115200);
  // With false the call does not wait for an answer, so the test can read the command from the
  // master afterwards.
  ASSERT_TRUE(channel.A_ComSendText("AT", response, false, err)) << err;
  EXPECT_EQ(pty_.read("\r"), "AT\r");
  channel.A_LineBreak(5);  // a pseudo-terminal accepts the break and ignores it
  // Written before the command goes out; bytes already queued must still count as its answer.
  pty_.write("OK\r");
  ASSERT_TRUE(channel.A_ComSendText("AT", response, true, err)) << err;
  EXPECT_EQ(response, "OK");
}

TEST_F(SerialPtyTest, FlushDiscardsBufferedAndQueuedBytes) {
  auto provider = ports();
  cls_QVComGeneric channel(clock_, provider);
  std::string err;
  ASSERT_TRUE(channel.A_ComOpen("LINK=COM7\r\nTIMEOUT=500", err)) << err;
  pty_.write("first");
  ASSERT_TRUE(channel.A_WaitForText("first", 2000, false));
  pty_.write("second");
  // This sleep runs no events, so the channel has not read the bytes yet. The flush thus has to
  // empty two places: "first" in the channel's own buffer and "second" in the system's queue.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // into the slave's input queue
  channel.A_FlushBuffers();
  EXPECT_EQ(channel.Response(), "");
  // Waiting runs the events, so bytes that had survived in the queue would turn up now. The check
  // above covers only the channel's buffer.
  EXPECT_FALSE(channel.A_WaitForText("second", 100, false));
  EXPECT_EQ(channel.Response(), "");
}

TEST_F(SerialPtyTest, OpenFailures) {
  QtSerialPortProvider provider(ComPortMap::Build("COM2=/nonexistent/tty", "", {}));
  cls_QVComGeneric channel(clock_, provider);
  std::string err;
  EXPECT_FALSE(channel.A_ComOpen("LINK=COM3", err));
  EXPECT_EQ(err, "Error opening COM port: COM3 does not exist");
  EXPECT_FALSE(channel.A_ComOpen("LINK=COM2", err));
  // The prefix is 24 characters long, so a longer text means that a reason follows. Its wording is
  // left open.
  EXPECT_TRUE(err.starts_with("Error opening COM port: ") && err.size() > 24) << err;
  auto ptyPorts = ports();
  cls_QVComGeneric onPty(clock_, ptyPorts);
  // The refused settings are spelled out in full, with defaults for the keys that were not given.
  EXPECT_FALSE(onPty.A_ComOpen("LINK=COM7\r\nDATABITS=9", err));
  EXPECT_EQ(err, "Error opening COM port: unsupported settings 9600,N,9,1");
}

TEST_F(SerialPtyTest, DelayYieldingServesThePortAndDelayDoesNot) {
  auto provider = ports();
  cls_QVComGeneric channel(clock_, provider);
  std::string err;
  ASSERT_TRUE(channel.A_ComOpen("LINK=COM7", err)) << err;
  pty_.write("x");
  // Blocks without running events, so the byte stays unread for the full 30 ms; the yielding delay
  // runs them and the byte arrives.
  A_Delay(clock_, 30);
  EXPECT_EQ(channel.Response(), "");
  A_DelayYielding(clock_, 30);
  EXPECT_EQ(channel.Response(), "x");
}

}  // namespace
}  // namespace qv
