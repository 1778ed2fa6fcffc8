// COM names: explicit mappings, then the machine's real serial ports in a stable order.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "com_port_map.h"
#include "data_file.h"
#include "fake_sysfs.h"
#include "sysfs_ports.h"
#include "temp_dir.h"

namespace qv {
namespace {

using test::FakeSysfs;
using test::TempDir;

// Checks how COM numbers find their device paths. ListSerialPorts picks the usable ttys out of a
// sysfs tree, and ComPortMap::Build merges a mapping string, a ports.dat and such a list. For the
// same number the string wins over the file, and listed ports not yet mapped take the free
// numbers. FromSystem collects the same three inputs from the environment, the application folder
// and sysfs. The trees are built in temporary folders, so the machine's own ports do not matter.
TEST(SysfsPortsTest, RealSerialPortsInStableOrder) {
  TempDir dir;
  FakeSysfs sys(dir);
  // Added out of order on purpose. The numbers in the names are compared as numbers, so ttyUSB2
  // comes before ttyUSB10, which plain text order would reverse. ttyS1 drops out for its type 0,
  // tty0 and ptmx for having no device.
  sys.addUsbTty("ttyUSB10", "ftdi_sio", "1-3", "FT9ABCDE", "FT232R USB UART");
  sys.addUsbTty("ttyUSB2", "pl2303", "1-2", "", "USB-Serial Controller");
  sys.addUsbTty("ttyUSB0", "ftdi_sio", "1-1", "SN123456", "QV-3310");  // an instrument's own
  sys.addUsbTty("ttyUSB3", "ftdi_sio", "1-5", "sn144567", "QV-3360");  // so is this one
  sys.addUsbTty("ttyACM0", "cdc_acm", "1-4", "SN1234567", "Modem");    // 9 characters: kept
  sys.addUart("ttyS1", "0");
  sys.addUart("ttyS0", "4");
  sys.addUart("ttyS10", "4");
  sys.addVirtual("tty0");
  sys.addVirtual("ptmx");
  EXPECT_EQ(ListSerialPorts(sys.root()),
            (std::vector<std::string>{"ttyS0", "ttyS10", "ttyACM0", "ttyUSB2", "ttyUSB10"}));
  // A missing tree gives an empty list, not an error.
  EXPECT_EQ(ListSerialPorts(dir.str() + "/nothing"), std::vector<std::string>{});
}

// The USB search takes these converters as instruments, so COM numbering must leave them out.
TEST(SysfsPortsTest, InstrumentSerialNumbersIgnoreLetterCase) {
  struct Case {
    const char* serial;
    bool instrument;
  } cases[] = {{"SN114567", true},   {"sn114567", true},  {"sN12abcd", true},  {"SN11456", false},
               {"sn1145678", false}, {"XN114567", false}, {"FT9ABCDE", false}, {"", false}};
  // The rule is SN in either case plus exactly six more characters, which need not be digits:
  // sN12abcd passes, while SN11456 with five and sn1145678 with seven do not.
  for (const auto& c : cases)
    EXPECT_EQ(IsInstrumentSerialNumber(c.serial), c.instrument) << c.serial;
}

TEST(SysfsPortsTest, FtdiConvertersWithSerialNumbersAndDescriptions) {
  TempDir dir;
  FakeSysfs sys(dir);
  sys.addUsbTty("ttyUSB1", "ftdi_sio", "1-1", "SN123456", "QV-3310");
  // Left out because of its driver; the serial number plays no part in that.
  sys.addUsbTty("ttyUSB0", "pl2303", "1-2", "X", "Not FTDI");
  // Two ttys of one converter share its serial number and description. With two interfaces,
  // interface 0 gets the suffix A and interface 1 gets B, so FT4AB becomes FT4ABA and FT4ABB; a
  // converter with one interface keeps its texts unchanged.
  sys.addUsbTty("ttyUSB2", "ftdi_sio", "1-3", "FT4AB", "Dual RS232", 0, 2);
  sys.addUsbTty("ttyUSB3", "ftdi_sio", "1-3", "FT4AB", "Dual RS232", 1, 2);
  // Unlike ListSerialPorts, this list keeps the instrument's own converter SN123456.
  const auto list = ListFtdiConverters(sys.root());
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].serialNumber, "SN123456");
  EXPECT_EQ(list[0].description, "QV-3310");
  EXPECT_EQ(list[0].ttyName, "ttyUSB1");
  EXPECT_EQ(list[1].serialNumber, "FT4ABA");
  EXPECT_EQ(list[1].description, "Dual RS232 A");
  EXPECT_EQ(list[2].serialNumber, "FT4ABB");
  EXPECT_EQ(list[2].description, "Dual RS232 B");
}

TEST(ComPortMapTest, ResolutionOrder) {
  TempDir dir;
  // Only the PORTS section counts, so COM7 stays unmapped. Key case and spaces around the equals
  // sign do not matter. An empty device, a number that is not one, 0 and a number far too large
  // are each skipped without spoiling the other lines.
  const std::string portsDat =
      dir.write("ports.dat",
                "[OTHER]\nCOM7=/dev/nope\n[PORTS]\nCOM3=/dev/ttyS9\ncom4 = /dev/ttyUSB0\n"
                "COM5=\nCOMx=/dev/a\nCOM0=/dev/b\nCOM999999999=/dev/c\n");
  // The string takes COM3 from the file, and its part without an equals sign is skipped. The file
  // already uses /dev/ttyUSB0 as COM4, so the default numbering passes over it and gives
  // /dev/ttyS1 number 2.
  const auto map = ComPortMap::Build("COM3=/dev/pts/7;junk;COM6=/dev/pts/8", portsDat,
                                     {"/dev/ttyS0", "/dev/ttyUSB0", "/dev/ttyS1"});
  struct Expect {
    int32_t n;
    std::string device, source;
  };
  const Expect expected[] = {
      {1, "/dev/ttyS0", "default"},        {2, "/dev/ttyS1", "default"},
      {3, "/dev/pts/7", "QVUPDATE_PORTS"}, {4, "/dev/ttyUSB0", "ports.dat"},
      {6, "/dev/pts/8", "QVUPDATE_PORTS"},
  };
  // Must stop the test on a mismatch, because the loop indexes both lists. Entries come sorted by
  // number, whatever their source.
  ASSERT_EQ(map.entries().size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(map.entries()[i].number, expected[i].n);
    EXPECT_EQ(map.entries()[i].device, expected[i].device);
    EXPECT_EQ(map.entries()[i].source, expected[i].source);
  }
  EXPECT_EQ(map.devicePath(4), "/dev/ttyUSB0");
  EXPECT_EQ(map.devicePath(5), "");
  EXPECT_EQ(map.devicePath(7), "");
}

TEST(ComPortMapTest, DefaultNumbersFillTheGapsAndFilesAreOptional) {
  const auto map =
      ComPortMap::Build("COM1=/dev/pts/3", "/nonexistent/ports.dat", {"/dev/ttyS0", "/dev/ttyS1"});
  // COM1 is taken by the string, so the listed ports start at 2.
  EXPECT_EQ(map.devicePath(1), "/dev/pts/3");
  EXPECT_EQ(map.devicePath(2), "/dev/ttyS0");
  EXPECT_EQ(map.devicePath(3), "/dev/ttyS1");
}

// A ports.dat that cannot be used adds nothing and never blocks the search, but says why; only
// a missing one is silent.
TEST(ComPortMapTest, PortsFileOnlyARegularFileWithinTheCap) {
  TempDir dir;
  // Opening a FIFO for reading normally blocks until a writer comes, and none does here. The link
  // to /dev/zero below would instead deliver bytes without end.
  const std::string fifo = dir.str() + "/fifo.dat";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", dir.path() / "zero.dat");
  // The link exists but its target does not, so this is reported, unlike a path with nothing at
  // it.
  std::filesystem::create_symlink(dir.path() / "gone.dat", dir.path() / "dangling.dat");
  std::filesystem::create_directory(dir.path() / "folder.dat");
  // The valid mapping comes first and the padding alone fills the cap, so the file is just over
  // it. COM2 must still be absent: an oversized file is rejected whole, not read up to the limit.
  const std::string big =
      dir.write("big.dat", "[PORTS]\r\nCOM2=/dev/b\r\n" + std::string(kDataFileMaxBytes, ' '));
  const struct {
    std::string portsDat, problem;
  } cases[] = {
      {fifo, "Unable to read " + fifo + " - Not a regular file"},
      {dir.str() + "/zero.dat", "Unable to read " + dir.str() + "/zero.dat - Not a regular file"},
      {big, "Unable to read " + big + " - File too large"},
      {dir.str() + "/folder.dat", "Unable to read " + dir.str() + "/folder.dat - Is a directory"},
      {dir.str() + "/dangling.dat",
       "Unable to open " + dir.str() + "/dangling.dat - No such file or directory"},
  };
  for (const auto& c : cases) {
    const auto map = ComPortMap::Build("", c.portsDat, {"/dev/ttyS0"});
    ASSERT_EQ(map.entries().size(), 1u) << c.portsDat;
    EXPECT_EQ(map.devicePath(1), "/dev/ttyS0");
    EXPECT_EQ(map.portsFileProblem(), "ports.dat not used: " + c.problem);
  }
  for (const std::string& fine : {dir.str() + "/missing.dat", dir.str() + "/none/ports.dat",
                                  dir.write("ports.dat", "[PORTS]\r\nCOM2=/dev/b\r\n")}) {
    EXPECT_EQ(ComPortMap::Build("", fine, {}).portsFileProblem(), "") << fine;
  }
}

class ComPortMapSystemTest : public test::AppFoldersTest {};

TEST_F(ComPortMapSystemTest, ReadsEnvironmentPortsFileAndSysfs) {
  FakeSysfs sys(temp_);
  sys.addUart("ttyS0", "4");
  temp_.write("local/Veltrane/qvUpdate/ports.dat", "[PORTS]\r\nCOM2=/dev/ttyUSB5\r\n");
  ::setenv(kPortsEnvironment, "COM9=/dev/pts/1", 1);
  // The device folder is put only before names found in sysfs; paths from the environment and the
  // file are used as written. The variable belongs to the whole process, so it is removed straight
  // after the build.
  const auto map = ComPortMap::FromSystem(sys.root(), "/devroot");
  ::unsetenv(kPortsEnvironment);
  EXPECT_EQ(map.devicePath(1), "/devroot/ttyS0");
  EXPECT_EQ(map.devicePath(9), "/dev/pts/1");
  EXPECT_EQ(map.devicePath(2), "/dev/ttyUSB5");
}

}  // namespace
}  // namespace qv
