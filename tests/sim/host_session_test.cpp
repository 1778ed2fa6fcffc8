/*
 * Takes one emulated unit through a whole host session: identification, line speed changes, a
 * flash write with read-back, a restart into the bootloader and a program load. The walk is one
 * test on one Instrument, run once per model, so the speed and mode a step needs are left behind
 * by the steps before it. Flash is changed with hex commands over the line, and the result is
 * checked both over the line and directly in the unit.
 */
#include <gtest/gtest.h>

#include <string>

#include "sim_host.h"

namespace qv::sim::test {
namespace {

std::string HexOf(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  // The loop variable must be unsigned: with a signed char, 0xA3 would shift to a negative index
  // instead of giving "A3".
  for (unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

std::string BytesOf(const std::string& hex) {
  std::string bytes;
  // Comparing i + 1 with the size copes with an empty string, where size() - 1 would wrap, and
  // leaves out a trailing odd digit.
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

// Reads count bytes of one block through the work buffer, 128 bytes per command.
std::string ReadBlockBytes(SimHost& host, int block, int offset, int count) {
  EXPECT_EQ(host.ask("FL" + std::to_string(block)), "OK");
  std::string bytes;
  for (int done = 0; done < count; done += 128) {
    const int chunk = std::min(128, count - done);
    const auto answer =
        host.ask("FR" + std::to_string(offset + done) + "|" + std::to_string(chunk));
    // An answer is two hex digits per byte plus a quote at either end, so 128 bytes make 258
    // characters. With another size the result is empty, which fails the caller's comparison.
    if (!answer || answer->size() != static_cast<size_t>(2 * chunk + 2)) return {};
    bytes += BytesOf(answer->substr(1, 2 * chunk));
  }
  return bytes;
}

void WriteBlockBytes(SimHost& host, int block, int offset, const std::string& bytes) {
  // A failed ASSERT leaves only this helper; the calling test goes on.
  ASSERT_EQ(host.ask("FL" + std::to_string(block)), "OK");
  for (size_t done = 0; done < bytes.size(); done += 128) {
    const std::string chunk = bytes.substr(done, 128);
    ASSERT_EQ(host.ask("FW" + std::to_string(offset + done) + "|\"" + HexOf(chunk) + "\""), "OK");
  }
  ASSERT_EQ(host.ask("FERASE" + std::to_string(block)), "OK");
  ASSERT_EQ(host.ask("FS" + std::to_string(block)), "OK");
}

// Adds a script file to the unit's file system the way a host does: image into block 7, then
// one more directory entry, and reads both back.
void WriteAndReadBackFile(SimHost& host, Instrument& unit) {
  const FlashFile script{
      kOtherFile | 5,
      {{0, 3, "Line Test Script"}, {1, 3, "LINETEST.APF"}, {7, 1, "-42"}, {10, 5, "00FF10EF"}}};
  const std::string image = EncodeFileImage(script);
  WriteBlockBytes(host, 7, 0, image);

  std::string directory = ReadBlockBytes(host, 1, 0, 256);
  ASSERT_EQ(directory.size(), 256u);
  const auto count = static_cast<uint8_t>(directory[0]);
  std::string entry;
  // An entry is four 32-bit words, low byte first: ID, address, size and zero. The address 0x1C000
  // is 7 * 0x4000, in line with block 7.
  for (uint32_t word : {script.fileId, 0x1C000u, static_cast<uint32_t>(image.size()), 0u})
    for (int i = 0; i < 4; ++i) entry += static_cast<char>((word >> (8 * i)) & 0xFF);
  // Entries of 16 bytes follow a 4-byte head whose first byte is the count, so with one file
  // present the new entry goes to offset 20 and 36 bytes are written back.
  directory.replace(4 + 16 * count, 16, entry);
  directory[0] = static_cast<char>(count + 1);
  WriteBlockBytes(host, 1, 0, directory.substr(0, 4 + 16 * (count + 1)));

  EXPECT_EQ(ReadBlockBytes(host, 7, 0, static_cast<int>(image.size())), image);
  std::vector<FlashFile> files;
  std::string error;
  ASSERT_TRUE(ReadFlashFiles(unit.flash(), files, error)) << error;
  ASSERT_EQ(files.size(), count + 1u);
  EXPECT_EQ(files.front(), CalibrationFile(unit.config().unitId));
  EXPECT_EQ(files.back(), script);
}

class HostSession : public ::testing::TestWithParam<Model> {};

TEST_P(HostSession, IdentifiesChangesSpeedWritesFlashAndLoadsBootFile) {
  Instrument unit(DefaultConfig(GetParam()));
  const ModelProfile& profile = unit.profile();
  SimHost host(unit);
  ASSERT_TRUE(host.open(9600));

  EXPECT_EQ(host.ask("?HS2"), profile.banner + " [1.02] (1)");
  EXPECT_EQ(host.ask("?HS4"), "FFS Version [2.0]");
  EXPECT_EQ(host.ask("?HS3"), "HAL Version [1.1]");
  EXPECT_EQ(host.ask("?HS1"), "\"10A3F00000000001\"");
  const SerialNumberParams& p = profile.serialParams;
  EXPECT_EQ(host.ask(">HN" + std::to_string(p.select1) + "=0"), "OK");
  EXPECT_EQ(host.ask(">HN" + std::to_string(p.select2) + "=2"), "OK");
  EXPECT_EQ(host.ask("?HN" + std::to_string(p.count)), "1");
  EXPECT_EQ(host.ask(">HN" + std::to_string(p.select3) + "=3"), "OK");
  EXPECT_EQ(host.ask("?HN" + std::to_string(p.check)), "3");
  EXPECT_EQ(host.ask("?HS" + std::to_string(p.text)), "\"SN001234\"");

  // Sent without waiting for an answer, because the unit changes speed on this command and is
  // heard again only after the port is reopened at 115200.
  host.send(">HN27=4");
  host.pause(100);
  ASSERT_TRUE(host.open(115200));
  EXPECT_EQ(host.ask("?HS2"), profile.banner + " [1.02] (1)");
  if (profile.flashInApplication) WriteAndReadBackFile(host, unit);

  host.send(">HN27=0");
  host.pause(200);
  ASSERT_TRUE(host.open(9600));
  host.send(">HN11=1");
  ASSERT_TRUE(host.waitFor("ABL1\r", 5000));
  EXPECT_EQ(host.ask("CGMD"), profile.modelNumber);
  EXPECT_EQ(host.ask("CGRV"), "0001");
  EXPECT_EQ(host.ask("CGPI"), "10A3F00000000001");
  if (profile.flashInBootloader) WriteAndReadBackFile(host, unit);

  host.send("CCB4");
  host.close();
  host.pause(250);
  ASSERT_TRUE(host.open(115200));
  EXPECT_EQ(host.ask("CGMD"), profile.modelNumber);
  EXPECT_EQ(host.ask("CLDP"), "OK");
  std::string program;
  // The values wrap at 256 but the 80 bytes stay distinct, so a misplaced byte shows in the
  // comparison.
  for (int i = 0; i < 80; ++i) program += static_cast<char>(i * 7);
  // The second record starts at 0x1000 + 40 = 0x1028, so the halves join without a gap. The
  // termination record carries the address later expected as the entry.
  for (const auto& record : {EncodeTekHex(kTekHexData, 0x1000, program.substr(0, 40)),
                             EncodeTekHex(kTekHexData, 0x1028, program.substr(40)),
                             EncodeTekHex(kTekHexTermination, 0x1000, "")}) {
    EXPECT_EQ(host.ask(record), "OK") << record;
  }
  EXPECT_EQ(host.ask("CRPG"), "GO");
  host.pause(1500);
  ASSERT_TRUE(host.open(9600));
  EXPECT_EQ(host.ask("?HS2"), profile.banner + " [1.02] (1)");

  uint64_t base = 0;
  // image() sets base, so it has to run before base is compared.
  EXPECT_EQ(unit.bootLoad().image(base), program);
  EXPECT_EQ(base, 0x1000u);
  EXPECT_EQ(unit.bootLoad().entry, 0x1000u);
  EXPECT_EQ(unit.bootApplicationStarts(), 1);
}

INSTANTIATE_TEST_SUITE_P(Models, HostSession,
                         ::testing::Values(Model::QV3310, Model::QV4480, Model::QV3360));

}  // namespace
}  // namespace qv::sim::test
