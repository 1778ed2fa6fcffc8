// The channel over an FTDI USB device and the transport's link parsing.
#include <gtest/gtest.h>

#include "com_generic.h"
#include "fake_ftdi.h"
#include "fake_serial_port.h"
#include "frm_com.h"

namespace qv {
namespace {

using test::FakeFtdi;
using test::FakePorts;

// Tests cls_QVComGeneric over USB, and frm_COM, which turns link settings into a medium, a port
// and line settings. Everything runs on a virtual clock, so bytes given to ftdi_.deliver() arrive
// only once a wait moves the clock past their delay; answers are therefore scheduled before the
// send that waits for them. After a successful open, frm_COM tells of USB failures through
// OnCOMError, while the channel shows them as a time-out.
class UsbChannelTest : public ::testing::Test {
 protected:
  UsbChannelTest() : ports_(clock_), ftdi_(clock_), channel_(clock_, ports_, &ftdi_) {
    // The wanted device is second, so taking the first one found would be noticed.
    ftdi_.devices = {{"FT000001", "Other"}, {"SN123456", "QV-3310"}};
  }
  void openUsb(const std::string& settings = "LINK=USB-SN123456\r\nTIMEOUT=1000") {
    std::string err;
    ASSERT_TRUE(channel_.A_ComOpen(settings, err)) << err;
  }
  // Declared first because the fakes and the channel are built from it; channel_ comes last
  // because it uses the other three.
  VirtualClock clock_;
  FakePorts ports_;
  FakeFtdi ftdi_;
  cls_QVComGeneric channel_;
};

TEST_F(UsbChannelTest, CommandAndAnswerOverUsb) {
  openUsb();
  EXPECT_EQ(channel_.prop_ComMedium(), 2);
  EXPECT_EQ(ftdi_.openedSerial, "SN123456");
  EXPECT_EQ(ftdi_.purges, std::vector<uint32_t>{3});  // the open flushes
  // The answer comes in two parts, at 10 and 20 ms, and is joined until the carriage return. The
  // NUL before it is dropped, and so is the carriage return.
  ftdi_.deliver(10, "QV-");
  ftdi_.deliver(20, std::string("3310\0\r", 6));
  std::string response, err;
  ASSERT_TRUE(channel_.A_ComSendText("?HS2", response, true, err)) << err;
  EXPECT_EQ(response, "QV-3310");
  EXPECT_EQ(ftdi_.written, "?HS2\r");
  channel_.A_ComClose();
  EXPECT_EQ(ftdi_.closes, 1);
  EXPECT_FALSE(channel_.prop_IsOpen());
}

TEST_F(UsbChannelTest, SerialKeyOverridesTheLinkAndBaudAndBreakDoNothing) {
  // The prefix is accepted in lower case, and the spaces around the SERIAL value are trimmed.
  openUsb("LINK=usb-FT000001\r\nSERIAL=  SN123456 \r\nBAUD=115200");
  EXPECT_EQ(ftdi_.openedSerial, "SN123456");
  const uint64_t before = clock_.elapsedTotal();
  channel_.A_LineBreak(200);
  // An unchanged clock shows that the call returned at once instead of waiting out the 200 ms.
  EXPECT_EQ(clock_.elapsedTotal(), before);
  EXPECT_EQ(ftdi_.written, "");
}

TEST_F(UsbChannelTest, OpenFailuresComeFromTheUsbModule) {
  std::string err;
  EXPECT_FALSE(channel_.A_ComOpen("LINK=USB-SN999999", err));
  EXPECT_EQ(err, "Error opening usb device FTDI-2");
  // Built without the USB layer, so the open fails before any device is looked for.
  cls_QVComGeneric withoutLayer(clock_, ports_);
  EXPECT_FALSE(withoutLayer.A_ComOpen("LINK=USB-SN123456", err));
  EXPECT_EQ(err, "Error opening USB Device - 53-File not found: FTDI USB device layer");
  EXPECT_FALSE(withoutLayer.prop_IsOpen());
}

TEST_F(UsbChannelTest, LostWriteOrReadShowsAsTimeoutAndReachesOnlyTheErrorNotification) {
  frm_COM com(clock_, ports_, &ftdi_);
  std::vector<std::string> errors;
  std::string received;
  com.OnCOMError = [&](const std::string& m) { errors.push_back(m); };
  com.OnDataIn = [&](const std::string& b) { received += b; };
  ASSERT_TRUE(com.A_Open("LINK=USB-SN123456"));
  ftdi_.faults["FT_Write"].status = FT_IO_ERROR;
  // The send returns true although the write fails; the failure appears only in OnCOMError.
  EXPECT_TRUE(com.A_Send("?HS2\r", 1000));
  ftdi_.faults.clear();
  ftdi_.faults["FT_Read"].status = FT_IO_ERROR;
  ftdi_.deliver(5, "OK\r");
  // Moves the clock past the delivery at 5 ms, which triggers the failing read. The bytes are
  // reported as an error and never reach OnDataIn.
  clock_.serveFor(10, nullptr);
  EXPECT_EQ(errors, (std::vector<std::string>{"FTDI Error in A_FTDI_WriteString :4",
                                              "FTDI Error in FT_Read2 4"}));
  EXPECT_EQ(received, "");

  ftdi_.faults.clear();
  openUsb();  // the channel does not listen to transport errors: a lost line is a time-out
  // Set after the open, so only the command is lost.
  ftdi_.faults["FT_Write"].status = FT_IO_ERROR;
  std::string response, err;
  EXPECT_FALSE(channel_.A_ComSendText("?HS2", response, true, err));
  EXPECT_EQ(err, "Timeout waiting for response from ?HS2");
}

TEST(TransportTest, LinkSettingsTable) {
  struct Case {
    std::string settings;
    int32_t medium, port;
    std::string usbSerial, text;
  };
  // When SERIAL and a USB link both name a device, the later line wins: SERIAL=FT2 followed by
  // USB-FT1 gives FT1. A USB link leaves the port number at 1, and line settings not given stay at
  // 9600,N,8,1.
  const Case cases[] = {
      {"LINK=com3", 1, 3, "", "9600,N,8,1"},
      {"LINK=COM12\r\nBAUD=115200", 1, 12, "", "115200,N,8,1"},
      {"LINK=COM2\r\nSTOPBITS=1.5", 1, 2, "", "9600,N,8,1.5"},
      {"LINK=COM2\r\nDATABITS=7.5\r\nSTOPBITS=2", 1, 2, "", "9600,N,8,2"},  // 7.5 rounds to 8
      {"LINK=USB-SN123456", 2, 1, "SN123456", "9600,N,8,1"},
      {"LINK=USB", 2, 1, "", "9600,N,8,1"},
      {"LINK=USBxFT1\r\nSERIAL= FT2 ", 2, 1, "FT2", "9600,N,8,1"},
      {"SERIAL=FT2\r\nLINK=USB-FT1", 2, 1, "FT1", "9600,N,8,1"},
  };
  for (const Case& c : cases) {
    VirtualClock clock;
    FakePorts ports(clock);
    frm_COM com(clock, ports, nullptr);
    // The result is ignored: with no wires and no USB layer these opens cannot succeed. The parsed
    // settings must be readable even after a failed open.
    com.A_Open(c.settings);
    EXPECT_EQ(com.prop_ComMedium(), c.medium) << c.settings;
    EXPECT_EQ(com.prop_PortNumber(), c.port) << c.settings;
    EXPECT_EQ(com.prop_UsbSerialNumber(), c.usbSerial) << c.settings;
    EXPECT_EQ(SerialSettingsText(com.prop_SerialSettings()), c.text) << c.settings;
  }
}

TEST(TransportTest, OpenWhileOpenAndCloseClearsTheMessage) {
  VirtualClock clock;
  FakePorts ports(clock);
  // Asking for the wire creates it, and COM1 exists only from then on.
  ports.wire(1);
  frm_COM com(clock, ports, nullptr);
  ASSERT_TRUE(com.A_Open("LINK=COM1"));
  // The second open is refused and leaves the first connection working.
  EXPECT_FALSE(com.A_Open("LINK=COM1"));
  EXPECT_EQ(com.prop_ErrorMsg(), "Communication channel is already open");
  EXPECT_TRUE(com.prop_IsOpen());
  com.A_Close();
  EXPECT_EQ(com.prop_ErrorMsg(), "");
  // Closing clears the message but keeps the medium of the last open.
  EXPECT_EQ(com.prop_ComMedium(), 1);
}

}  // namespace
}  // namespace qv
