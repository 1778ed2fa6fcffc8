// The D2XX calls over FTDI ttys: converters of a fake sysfs tree whose ttys lead to
// pseudo-terminals.
#include <gtest/gtest.h>

#include <filesystem>

#include "com_generic.h"
#include "fake_sysfs.h"
#include "mod_ftdi.h"
#include "pty_pair.h"
#include "qt_event_pump.h"
#include "qt_serial_port.h"
#include "temp_dir.h"
#include "tty_ftdi.h"

namespace qv {
namespace {

using test::FakeSysfs;
using test::PtyPair;
using test::TempDir;

// The members build on each other in declaration order: the temporary folder first, then the sysfs
// tree inside it, then the layer that is given both paths.
class UsbTtyTest : public ::testing::Test {
 protected:
  UsbTtyTest() : sys_(dir_), layer_(sys_.root(), dir_.str() + "/dev") {
    std::filesystem::create_directories(dir_.path() / "dev");
  }
  void SetUp() override {
    ASSERT_TRUE(unit_.ok() && other_.ok());
    addConverter("ttyUSB0", "1-1", "SN123456", "QV-3310 USB", unit_);
    addConverter("ttyUSB1", "1-2", "FT5XYZ12", "", other_);  // no description
  }
  void addConverter(const std::string& tty, const std::string& usbPort, const std::string& serial,
                    const std::string& product, const PtyPair& pty) {
    sys_.addUsbTty(tty, "ftdi_sio", usbPort, serial, product);
    // The link carries the name the tty has in sysfs, so opening dev/ttyUSB0 in the temporary
    // folder ends at the slave side of the pseudo-terminal while the test holds the other side.
    std::filesystem::create_symlink(pty.slavePath(), dir_.path() / "dev" / tty);
  }
  FT_HANDLE open(const std::string& serial) {
    FT_HANDLE h = 0;
    std::string err;
    EXPECT_TRUE(A_FTDI_Open(&layer_, serial, h, err)) << err;
    return h;
  }
  // Waits (really) until the kernel has moved n bytes to the converter's input queue.
  int32_t waitQueued(FT_HANDLE h, int32_t n) {
    // At most 200 naps of 2 ms, so about 0.4 s of waiting. The count is read once more at the end
    // and returned even when it falls short of n, which lets the caller's comparison show what did
    // arrive.
    for (int i = 0; i < 200 && A_FTDI_GetQueueStatus(&layer_, h) < n; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return A_FTDI_GetQueueStatus(&layer_, h);
  }

  TempDir dir_;
  FakeSysfs sys_;
  PtyPair unit_, other_;
  TtyFtdi layer_;
};

TEST_F(UsbTtyTest, ListsConvertersWithSerialAndDescription) {
  std::string err;
  const auto list = A_FTDI_ListDevices(&layer_, err);
  EXPECT_EQ(err, "");
  ASSERT_EQ(list.size(), 2u);  // element 0 and the one converter with a description
  EXPECT_EQ(list[1].serialNumber, "SN123456");
  EXPECT_EQ(list[1].description, "QV-3310 USB");
  // The index counts converters from 0, while the list keeps them from position 1.
  EXPECT_EQ(list[1].index, 0);
}

TEST_F(UsbTtyTest, ReadWritePurgeAndQueueStatus) {
  const FT_HANDLE h = open("SN123456");
  std::string err;
  ASSERT_TRUE(A_FTDI_WriteString(&layer_, h, "?HS2\r", err)) << err;
  EXPECT_EQ(unit_.read("\r"), "?HS2\r");
  unit_.write("QV-3310\r");
  // The seven characters and the carriage return make 8 bytes. Waiting for all of them first makes
  // the later counts exact: reading 3 leaves 5.
  EXPECT_EQ(waitQueued(h, 8), 8);
  std::string bytes;
  int32_t got = 0;
  ASSERT_TRUE(A_FTDI_ReadBytes(&layer_, h, 3, bytes, got, err)) << err;
  EXPECT_EQ(bytes, "QV-");
  EXPECT_EQ(A_FTDI_GetQueueStatus(&layer_, h), 5);
  A_FTDI_Purge(&layer_, h);
  EXPECT_EQ(A_FTDI_GetQueueStatus(&layer_, h), 0);
  FT_HANDLE again = 0;
  EXPECT_FALSE(A_FTDI_Open(&layer_, "SN123456", again, err));  // one user at a time
  EXPECT_EQ(err, "Error opening usb device FTDI-3");
  A_FTDI_Close(&layer_, h);
  // The handle is spent after the first close. The open that follows succeeds only because that
  // close gave the converter free again.
  EXPECT_EQ(layer_.FT_Close(h), FT_INVALID_HANDLE);
  open("SN123456");
}

TEST_F(UsbTtyTest, UnpluggedConverterFailsTheRead) {
  const FT_HANDLE h = open("SN123456");
  unit_.hangUp();
  uint32_t waiting = 0;
  EXPECT_EQ(layer_.FT_GetQueueStatus(h, &waiting), FT_IO_ERROR);
  std::string bytes, err;
  int32_t got = 0;
  EXPECT_FALSE(A_FTDI_ReadBytes(&layer_, h, 10, bytes, got, err));
  // The wrapper asks for the queue status before it reads, so its message names that call and ends
  // in the number of the FT_IO_ERROR seen above.
  EXPECT_EQ(err, "FTDI Error in FT_GetQueueStatus 4");
}

TEST_F(UsbTtyTest, ChannelOverUsbOnTheRealClock) {
  QtEventPump pump;
  SystemClock clock(&pump);
  // With an empty port map there is no serial port to fall back on, so the link has to go through
  // the USB layer.
  QtSerialPortProvider noPorts(ComPortMap::Build("", "", {}));
  cls_QVComGeneric channel(clock, noPorts, &layer_);
  std::string err, response;
  ASSERT_TRUE(channel.A_ComOpen("LINK=USB-SN123456\r\nTIMEOUT=2000", err)) << err;
  unit_.respond([](const std::string& line) { return "echo " + line + "\r"; });
  ASSERT_TRUE(channel.A_ComSendText("?HS2", response, true, err)) << err;
  // The carriage return ends the response and is not part of it.
  EXPECT_EQ(response, "echo ?HS2");
  unit_.hangUp();
  // Real time passes here, so the timeout is cut from 2000 to 300 to keep the failing call short.
  channel.prop_Timeout(300);
  EXPECT_FALSE(channel.A_ComSendText("?HS2", response, true, err));
  EXPECT_EQ(err, "Timeout waiting for response from ?HS2");
  channel.A_ComClose();
}

TEST(UsbTtyLayerTest, MissingLayerAndNoConverters) {
  TempDir dir;
  TtyFtdi missing(dir.str() + "/nosys", dir.str());
  // Starts non-empty to show that a listing with nothing to report clears the text.
  std::string err = "stale";
  // Only element 0 is left when there are no converters.
  EXPECT_EQ(A_FTDI_ListDevices(&missing, err).size(), 1u);
  EXPECT_EQ(err, "");
  FT_HANDLE h = 0;
  EXPECT_FALSE(A_FTDI_Open(&missing, "SN123456", h, err));
  EXPECT_EQ(err, "Error opening USB Device - 53-File not found: FTDI USB device layer");

  FakeSysfs sys(dir);  // a system with USB but nothing plugged in
  TtyFtdi empty(sys.root(), dir.str());
  EXPECT_EQ(A_FTDI_ListDevices(&empty, err).size(), 1u);
  EXPECT_EQ(err, "");
  EXPECT_FALSE(A_FTDI_Open(&empty, "SN123456", h, err));
  // An empty system fails with a status number, unlike the missing layer above, and with another
  // number than a converter already in use.
  EXPECT_EQ(err, "Error opening usb device FTDI-2");
}

}  // namespace
}  // namespace qv
