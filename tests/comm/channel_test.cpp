// The channel over an in-process serial port on virtual time.
#include <gtest/gtest.h>

#include "com_generic.h"
#include "fake_serial_port.h"

namespace qv {
namespace {

using test::FakePorts;
using test::FakeWire;

// Joins a channel to fake ports on one virtual clock, so waits take no real time and elapsed times
// can be compared exactly.
class ChannelTest : public ::testing::Test {
 protected:
  // The wire for port 1 is touched here so that COM1 exists when a test opens it; COM9, which no
  // test touches, is reported as missing.
  ChannelTest() : clock_(1000), ports_(clock_), channel_(clock_, ports_) { ports_.wire(1); }

  // The extra text follows the baud line, so it can add further keys; the default sets a timeout
  // of 1000 ms.
  void openCom1(const std::string& extra = "TIMEOUT=1000") {
    std::string err;
    ASSERT_TRUE(channel_.A_ComOpen("LINK=COM1\r\nBAUD=9600\r\n" + extra, err)) << err;
  }
  // Answers every command line with the given bytes, after delayMs.
  void answerWith(const std::string& bytes, uint32_t delayMs = 5) {
    // The bytes and the delay are captured by value because the responder runs after this helper
    // has returned.
    ports_.wire(1).responder = [this, bytes, delayMs](const std::string&) {
      ports_.deliver(1, delayMs, bytes);
    };
  }
  // Sends and waits for the answer. With the default empty expected text, any complete answer is
  // accepted.
  bool send(const std::string& command, std::string& response, std::string& err,
            const std::string& expected = "") {
    return channel_.A_ComSendText(command, response, true, err, expected);
  }

  // The channel is built from the clock and the ports, so it is declared after them; members are
  // destroyed in reverse order, and the channel goes first.
  VirtualClock clock_;
  FakePorts ports_;
  cls_QVComGeneric channel_;
};

TEST_F(ChannelTest, NewChannelIsClosedWithDefaultTimeout) {
  EXPECT_FALSE(channel_.prop_IsOpen());
  EXPECT_EQ(channel_.prop_ComMedium(), 0);
  EXPECT_EQ(channel_.prop_Timeout(), 2000);
}

// The key and the port name are in lower case here to show that neither depends on case.
TEST_F(ChannelTest, OpenAppliesSettingsAndFlushes) {
  ports_.wire(3);
  std::string err;
  ASSERT_TRUE(
      channel_.A_ComOpen("link=com3\r\nBAUD=115200\r\nDATABITS=7\r\nSTOPBITS=2\r\n"
                         "TIMEOUT=1000",
                         err));
  EXPECT_TRUE(channel_.prop_IsOpen());
  EXPECT_EQ(channel_.prop_ComMedium(), 1);
  EXPECT_EQ(channel_.prop_Timeout(), 1000);
  const FakeWire& w = ports_.wire(3);
  ASSERT_EQ(w.opens.size(), 1u);
  EXPECT_EQ(w.opens[0].baud, 115200);
  EXPECT_EQ(w.opens[0].dataBits, 7);
  EXPECT_EQ(w.opens[0].stopBits, 2.0);
  // The buffers are cleared after the port is opened, so bytes left from earlier are not taken for
  // an answer.
  EXPECT_EQ(w.events, (std::vector<std::string>{"open", "clear"}));
}

TEST_F(ChannelTest, OpenFailuresReportTheTransportText) {
  struct Case {
    std::string settings;
    std::string openError;  // the port's own failure
    std::string message;
  };
  const Case cases[] = {
      {"BAUD=9600", "", "Link type not specified!"},
      {"LINK=LPT1", "", "LINK type LPT1 is not supported"},
      {"LINK=COM1=2", "", "Link type not specified!"},           // a value may not contain "="
      {"LINK=COM1\nBAUD=9600", "", "Link type not specified!"},  // lines end in CR LF only
      {"LINK=COM9", "", "Error opening COM port: COM9 does not exist"},
      {"LINK=COM1", "Permission denied", "Error opening COM port: Permission denied"},
  };
  for (const Case& c : cases) {
    // Each case has its own channel because a channel remembers its port: on a shared one,
    // "BAUD=9600" alone could reopen an earlier port.
    VirtualClock clock;
    FakePorts ports(clock);
    ports.wire(1).openError = c.openError;
    cls_QVComGeneric channel(clock, ports);
    std::string err;
    EXPECT_FALSE(channel.A_ComOpen(c.settings, err)) << c.settings;
    EXPECT_EQ(err, c.message) << c.settings;
    EXPECT_FALSE(channel.prop_IsOpen());
  }
}

// An open without a LINK key reuses the last port, but a link type that is refused must not fall
// back to it, and the port that was open ends up closed.
TEST_F(ChannelTest, UnsupportedLinkDoesNotReopenTheEarlierPort) {
  openCom1();
  std::string err;
  EXPECT_FALSE(channel_.A_ComOpen("LINK=LPT1", err));
  EXPECT_EQ(err, "LINK type LPT1 is not supported");
  EXPECT_FALSE(channel_.prop_IsOpen());
}

TEST_F(ChannelTest, TimeoutKeyIsReadBeforeAndRegardlessOfTheOpen) {
  struct Case {
    std::string settings;
    int32_t timeout;
  };
  // The number is read leniently: leading spaces and trailing text are ignored, 1500.6 rounds to
  // 1501, text without a number gives 0, the last of two keys wins, and a value that is too large
  // is held at INT32_MAX.
  const Case cases[] = {
      {"TIMEOUT=1500", 1500}, {"TIMEOUT= 250ms", 250},       {"timeout=1500.6", 1501},
      {"TIMEOUT=abc", 0},     {"TIMEOUT=1\r\nTIMEOUT=2", 2}, {"TIMEOUT=99999999999", INT32_MAX},
  };
  for (const Case& c : cases) {
    std::string err;
    // Starts each case from 2000, so the value checked below must come from this case's key.
    channel_.prop_Timeout(2000);
    EXPECT_FALSE(channel_.A_ComOpen(c.settings, err));  // no link: the open itself fails
    EXPECT_EQ(channel_.prop_Timeout(), c.timeout) << c.settings;
  }
}

TEST_F(ChannelTest, ReopenWithOnlyABaudKeepsPortAndTimeout) {
  openCom1("TIMEOUT=1000");
  channel_.A_ComClose();
  EXPECT_FALSE(channel_.prop_IsOpen());
  std::string err;
  ASSERT_TRUE(channel_.A_ComOpen("BAUD=115200\r\n", err)) << err;
  const FakeWire& w = ports_.wire(1);
  ASSERT_EQ(w.opens.size(), 2u);
  EXPECT_EQ(w.opens[1].baud, 115200);
  EXPECT_EQ(channel_.prop_Timeout(), 1000);
  // Reopening an open channel closes it first.
  ASSERT_TRUE(channel_.A_ComOpen("BAUD=9600", err));
  // The first close comes from A_ComClose, the second from opening the channel while it was still
  // open.
  EXPECT_EQ(w.events, (std::vector<std::string>{"open", "clear", "close", "open", "clear", "close",
                                                "open", "clear"}));
}

TEST_F(ChannelTest, SendsTheCommandWithOneCarriageReturn) {
  openCom1();
  answerWith("READY\r");
  std::string response, err;
  ASSERT_TRUE(send("?HS2", response, err)) << err;
  EXPECT_EQ(response, "READY");
  // The caller passes the command without a terminator; the channel adds the carriage return.
  EXPECT_EQ(ports_.wire(1).written, "?HS2\r");
}

// The pieces arrive at 10, 20 and 30 ms, and the call returns at 30 ms with the carriage return.
// It neither runs on to the timeout nor picks up the line due at 500 ms.
TEST_F(ChannelTest, AnswerInPiecesReturnsWhenTheCarriageReturnArrives) {
  openCom1();
  ports_.deliver(1, 10, "QV-");
  ports_.deliver(1, 20, "3310");
  ports_.deliver(1, 30, "\r");
  ports_.deliver(1, 500, "late\r");
  const uint64_t before = clock_.elapsedTotal();
  std::string response, err;
  ASSERT_TRUE(send("?HS2", response, err)) << err;
  EXPECT_EQ(response, "QV-3310");
  EXPECT_EQ(clock_.elapsedTotal() - before, 30u);
}

TEST_F(ChannelTest, LinesLeftInTheBufferAnswerTheNextCommands) {
  struct Case {
    std::string arriving;
    std::string first, second;
  };
  const Case cases[] = {
      {"A\rB\r", "A", "B"},
      {"A\r\nB\r", "A", "\nB"},  // no line-feed translation: the LF leads the next answer
      {std::string("A\0\rB\0\0\r", 7), "A", "B"},  // zero bytes are dropped on arrival
  };
  for (const Case& c : cases) {
    // Opening again closes and clears the channel, so no bytes pass from one case to the next.
    openCom1();
    ports_.deliver(1, 5, c.arriving);
    std::string response, err;
    ASSERT_TRUE(send("X", response, err)) << err;
    EXPECT_EQ(response, c.first);
    // Nothing more is delivered, so this answer can only come from what the first call left in the
    // buffer.
    ASSERT_TRUE(send("Y", response, err)) << err;
    EXPECT_EQ(response, c.second);
    EXPECT_EQ(channel_.Response(), "");
  }
}

TEST_F(ChannelTest, UnwaitedSendLeavesTheBufferAndItsAnswerComesFirst) {
  openCom1();
  answerWith("ANS\r");
  ports_.deliver(1, 0, "old");
  // Serves the clock for 0 ms so that the delivery already due reaches the buffer before the first
  // send.
  clock_.serveFor(0, nullptr);
  std::string response = "x", err;
  EXPECT_TRUE(channel_.A_ComSendText("FIRST", response, false, err));
  EXPECT_EQ(response, "");
  EXPECT_EQ(channel_.Response(), "old");
  ASSERT_TRUE(send("SECOND", response, err));
  // The answer to FIRST arrives while SECOND is waiting and completes the "old" already buffered,
  // so a caller that does not wait must expect such leftovers.
  EXPECT_EQ(response, "oldANS");
  EXPECT_EQ(ports_.wire(1).written, "FIRST\rSECOND\r");
}

// The bytes at 400 and 999 ms do not extend the 1000 ms limit, so the carriage return at 1001 ms
// comes too late.
TEST_F(ChannelTest, TimeoutMeasuredFromTheStartAndPartialAnswerKept) {
  openCom1("TIMEOUT=1000");
  ports_.deliver(1, 400, "QV");
  ports_.deliver(1, 999, "-33");
  ports_.deliver(1, 1001, "10\r");
  const uint64_t before = clock_.elapsedTotal();
  std::string response = "x", err;
  EXPECT_FALSE(send("?HS2", response, err));
  EXPECT_EQ(err, "Timeout waiting for response from ?HS2");
  EXPECT_EQ(response, "");
  EXPECT_EQ(clock_.elapsedTotal() - before, 1000u);
  // The failed call returns an empty response but leaves the partial bytes in the channel's
  // buffer.
  EXPECT_EQ(channel_.Response(), "QV-33");
  EXPECT_TRUE(channel_.prop_IsOpen());
}

// A timeout without a number reads as 0, and the send then fails before looking at the buffer,
// even though a complete line is there and stays there.
TEST_F(ChannelTest, ZeroTimeoutFailsEvenWithAnAnswerBuffered) {
  openCom1("TIMEOUT=x");
  ASSERT_EQ(channel_.prop_Timeout(), 0);
  ports_.deliver(1, 0, "OK\r");
  clock_.serveFor(1, nullptr);
  ASSERT_EQ(channel_.Response(), "OK\r");
  std::string response, err;
  EXPECT_FALSE(send("?HS2", response, err));
  EXPECT_EQ(err, "Timeout waiting for response from ?HS2");
  EXPECT_EQ(channel_.Response(), "OK\r");
}

// The comparison is case-sensitive. The wrong line "ok" is removed from the buffer, so repeating
// the command reads the "OK" behind it.
TEST_F(ChannelTest, ExpectedAnswerIsComparedExactlyAndAMismatchIsConsumed) {
  openCom1();
  ports_.deliver(1, 5, "ok\rOK\r");
  std::string response, err;
  EXPECT_FALSE(send("BR115200", response, err, "OK"));
  EXPECT_EQ(err, "Sent command BR115200 and expected OK but got ok");
  EXPECT_EQ(response, "");
  EXPECT_EQ(channel_.Response(), "OK\r");
  ASSERT_TRUE(send("BR115200", response, err, "OK"));
  EXPECT_EQ(response, "OK");
}

TEST_F(ChannelTest, SendOnAClosedChannelFails) {
  std::string response, err;
  EXPECT_FALSE(send("?HS2", response, err));
  EXPECT_EQ(err, "Cannot send data when channel is closed");
  openCom1();
  channel_.A_ComClose();
  // Cleared so that the next check cannot pass on the text left by the first failure.
  err.clear();
  EXPECT_FALSE(channel_.A_ComSendText("?HS2", response, false, err));
  EXPECT_EQ(err, "Cannot send data when channel is closed");
  EXPECT_EQ(ports_.wire(1).written, "");
}

// The channel was not closed by its user, yet it reports itself closed because it follows the
// state of the port. The send fails with its own message, without writing and without spending any
// of the timeout.
TEST_F(ChannelTest, APortThatWentAwayIsNotWrittenToNorWaitedFor) {
  openCom1();
  ports_.wire(1).isOpen = false;  // the converter was pulled out
  EXPECT_FALSE(channel_.prop_IsOpen());
  const uint64_t before = clock_.elapsedTotal();
  std::string response, err;
  EXPECT_FALSE(send("CLF0", response, err, "OK"));
  EXPECT_EQ(err, "The port is no longer present");
  EXPECT_EQ(clock_.elapsedTotal(), before);
  EXPECT_EQ(ports_.wire(1).written, "");
}

TEST_F(ChannelTest, SerialSendWaitsForTheOutputQueueAtMostTheTimeout) {
  openCom1("TIMEOUT=700");
  ports_.wire(1).pendingOut = 3;  // never drains
  const uint64_t before = clock_.elapsedTotal();
  std::string response, err;
  // Returns true although the output queue never emptied: the wait is limited to 700 ms, and
  // running out of it is not a failure.
  EXPECT_TRUE(channel_.A_ComSendText("CMD", response, false, err));
  EXPECT_EQ(clock_.elapsedTotal() - before, 700u);
  ports_.wire(1).pendingOut = 0;
  EXPECT_TRUE(channel_.A_ComSendText("CMD", response, false, err));
  // The total is still 700 ms, so a send with an empty queue adds no wait.
  EXPECT_EQ(clock_.elapsedTotal() - before, 700u);
}

// The searched text is split between two deliveries, so it is found only when they are joined, at
// 200 ms. With extract, everything up to the end of the match is removed; without it, the buffer
// stays whole.
TEST_F(ChannelTest, WaitForTextFindsTheTextAnywhere) {
  struct Case {
    bool extract;
    std::string left;
  };
  for (const Case& c : {Case{false, "junk BOOT v2\rrest"}, Case{true, " v2\rrest"}}) {
    openCom1();
    ports_.deliver(1, 100, "junk BO");
    ports_.deliver(1, 200, "OT v2\rrest");
    // The clock keeps running from one case to the next, so the time is measured from here and not
    // from zero.
    const uint64_t before = clock_.elapsedTotal();
    EXPECT_TRUE(channel_.A_WaitForText("BOOT", 5000, c.extract));
    EXPECT_EQ(clock_.elapsedTotal() - before, 200u);
    EXPECT_EQ(channel_.Response(), c.left);
  }
}

TEST_F(ChannelTest, WaitForTextFailsOnTimeoutCaseOrClosedChannel) {
  EXPECT_FALSE(channel_.A_WaitForText("", 1000, true));  // closed: at once
  EXPECT_EQ(clock_.elapsedTotal(), 0u);
  openCom1();
  ports_.deliver(1, 10, "boot");
  // The search is case-sensitive: "boot" does not match, the full 300 ms pass, and the bytes stay
  // in the buffer.
  EXPECT_FALSE(channel_.A_WaitForText("BOOT", 300, true));
  EXPECT_EQ(clock_.elapsedTotal(), 300u);
  EXPECT_EQ(channel_.Response(), "boot");
}

TEST_F(ChannelTest, TickWrapDuringAWaitDoesNotEndItEarly) {
  // The tick count starts 0x100 below 2 to the power of 32, so it returns to zero during a wait of
  // 1000 ms. A deadline compared as a plain number would be wrong there; the elapsed total used by
  // the checks does not wrap.
  VirtualClock clock(0xFFFFFF00u);  // wraps 256 ms from now
  FakePorts ports(clock);
  ports.wire(1);
  cls_QVComGeneric channel(clock, ports);
  std::string response, err;
  ASSERT_TRUE(channel.A_ComOpen("LINK=COM1\r\nTIMEOUT=1000", err));
  ports.deliver(1, 900, "LATE\r");
  ASSERT_TRUE(channel.A_ComSendText("?", response, true, err)) << err;
  EXPECT_EQ(response, "LATE");
  EXPECT_EQ(clock.elapsedTotal(), 900u);
  EXPECT_FALSE(channel.A_ComSendText("?", response, true, err));
  // The second send gets no answer and runs its full timeout, from 900 to 1900 ms.
  EXPECT_EQ(clock.elapsedTotal(), 1900u);
}

TEST_F(ChannelTest, LineBreakHoldsTheBreakWithoutServingEvents) {
  openCom1();
  // Due at 50 ms, in the middle of the break, so serving events during the break would put it in
  // the buffer.
  ports_.deliver(1, 50, "during\r");
  const uint64_t before = clock_.elapsedTotal();
  channel_.A_LineBreak(200);
  EXPECT_GT(clock_.elapsedTotal() - before, 200u);
  const auto& ev = ports_.wire(1).events;
  // Only the last two events are compared, since opening the port has already recorded its own.
  EXPECT_EQ(std::vector<std::string>(ev.end() - 2, ev.end()),
            (std::vector<std::string>{"break on", "break off"}));
  EXPECT_EQ(channel_.Response(), "");  // the bytes wait in the port until the next serve
  std::string response, err;
  ASSERT_TRUE(send("?", response, err));
  EXPECT_EQ(response, "during");
}

TEST_F(ChannelTest, FlushAndTakeEmptyTheBuffer) {
  openCom1();
  ports_.deliver(1, 0, "abc");
  clock_.serveFor(1, nullptr);
  EXPECT_EQ(channel_.Response(), "abc");
  // Read twice on purpose: Response only looks at the buffer, while A_GetResponse below also
  // empties it.
  EXPECT_EQ(channel_.Response(), "abc");
  EXPECT_EQ(channel_.A_GetResponse(), "abc");
  EXPECT_EQ(channel_.Response(), "");
  ports_.deliver(1, 0, "def");
  clock_.serveFor(1, nullptr);
  channel_.A_FlushBuffers();
  EXPECT_EQ(channel_.Response(), "");
  // The flush reaches the port as well, not just the channel's own buffer.
  EXPECT_EQ(ports_.wire(1).events.back(), "clear");
}

}  // namespace
}  // namespace qv
