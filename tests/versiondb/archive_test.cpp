/*
 * Creates zip archives from lists of source files, reads them back, and checks names, compression,
 * messages and what remains on disk after a failure. The fixture writes a version folder and a
 * file list that most archive tests reuse. Results are also compared with unzip and Python's
 * zipfile, so a mistake shared by the writing and the reading code would still show. The failure
 * tests check that an earlier archive at the same path survives.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <random>

#include "archive.h"
#include "fixtures.h"
#include "temp_dir.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Backslash, slash and colon all separate, and the last one of any kind decides: "a\\b:c/d.x"
// gives "d.x". A path that ends in a separator gives an empty name.
TEST(ArchiveEntryName, TextAfterTheLastSeparator) {
  const struct {
    const char* path;
    const char* name;
  } cases[] = {
      {"plain.x", "plain.x"}, {"a\\b:c/d.x", "d.x"}, {"C:file.apf", "file.apf"},
      {"dir/", ""},           {"dir\\", ""},         {"/abs/setup.dat", "setup.dat"},
  };
  for (const auto& c : cases) EXPECT_EQ(ArchiveEntryName(c.path), c.name) << c.path;
}

// An empty release type drops its underscore as well, so the name ends in "_12.zip" and not
// "_12_.zip".
TEST(ArchiveFileName, ModelIdImageAndReleaseType) {
  EXPECT_EQ(ArchiveFileName(1, "0001", 12, ""), "QV-3310_0001_12.zip");
  EXPECT_EQ(ArchiveFileName(3, "0002", 7, "Beta"), "QV-3360_0002_7_Beta.zip");
}

class ArchiveTest : public ::testing::Test {
 protected:
  // The stray spaces around boot.x and the line end after the last name make every test that uses
  // this list also cover trimming and skipping an empty line. init.apf is written to the folder
  // but not listed.
  void SetUp() override {
    test::WriteVersionFolder(dir_.str() + "/src", test::SetupText::Valid());
    fileList_ = dir_.str() + "/src/setup.dat\r\n " + dir_.str() + "/src/boot.x \r\n" + dir_.str() +
                "/src/main.x\r\n";
  }
  test::TempDir dir_;
  std::string fileList_;
};

TEST_F(ArchiveTest, CreatedArchivesListWithUnzipAndCarryTheLevel) {
  for (const bool store : {false, true}) {
    SCOPED_TRACE(store ? "stored" : "level 9");
    const std::string archive = dir_.str() + (store ? "/stored.zip" : "/packed.zip");
    // The file already there is not a zip, so creation has to replace it and not add to it.
    test::AppendToFile(archive, "an older file at the same path");
    // A successful call must clear the text left from before.
    std::string message = "stale";
    ASSERT_TRUE(A_CreateArchive(archive, fileList_, message, store)) << message;
    EXPECT_EQ(message, "");

    const auto listing = test::RunCommand("unzip -l '" + archive + "'");
    EXPECT_EQ(listing.first, 0) << listing.second;
    for (const char* name : {"setup.dat", "boot.x", "main.x"}) {
      // The space before the name and the line end after it rule out a match on part of a longer
      // name or path.
      EXPECT_NE(listing.second.find(std::string(" ") + name + "\n"), std::string::npos) << name;
    }
    EXPECT_EQ(listing.second.find("src/"), std::string::npos);

    // Compression method and the deflate level bits of every entry, as an independent reader
    // sees them.
    const auto methods = test::RunCommand(
        "/usr/bin/python3 -c \"import sys,zipfile\n"
        "for i in zipfile.ZipFile(sys.argv[1]).infolist(): print(i.filename, i.compress_type, "
        "i.flag_bits & 6)\" '" +
        archive + "'");
    ASSERT_EQ(methods.first, 0) << methods.second;
    // In the zip format method 0 is stored and 8 is deflate. The mask 6 keeps flag bits 1 and 2,
    // where the value 2 stands for maximum compression.
    const std::string method = store ? " 0 0\n" : " 8 2\n";
    EXPECT_EQ(methods.second, "setup.dat" + method + "boot.x" + method + "main.x" + method);

    std::string names;
    // With true as the last argument the archive is only listed: names is filled in archive order,
    // and no output folder is needed.
    ASSERT_TRUE(A_ReadArchive(archive, "", names, message, true)) << message;
    EXPECT_EQ(names, "setup.dat\r\nboot.x\r\nmain.x");
  }
}

TEST_F(ArchiveTest, ExtractsWantedEntriesIgnoringCase) {
  const std::string archive = dir_.str() + "/a.zip";
  std::string message;
  ASSERT_TRUE(A_CreateArchive(archive, fileList_, message, false)) << message;
  fs::create_directory(dir_.path() / "out");
  // Both the letter case and the order differ from the archive. The files still come out under the
  // archive's own names, and the list is handed back as it was given.
  std::string wanted = "BOOT.X\r\nsetup.DAT";
  ASSERT_TRUE(A_ReadArchive(archive, dir_.str() + "/out", wanted, message, false)) << message;
  EXPECT_EQ(wanted, "BOOT.X\r\nsetup.DAT");
  EXPECT_EQ(test::ReadFile(dir_.str() + "/out/boot.x"), test::ReadFile(dir_.str() + "/src/boot.x"));
  EXPECT_EQ(test::ReadFile(dir_.str() + "/out/setup.dat"),
            test::ReadFile(dir_.str() + "/src/setup.dat"));
  EXPECT_FALSE(fs::exists(dir_.path() / "out/main.x"));
}

TEST_F(ArchiveTest, Failures) {
  std::string message;
  const std::string missing = dir_.str() + "/src/nothere.x";
  const std::string archive = dir_.str() + "/kept.zip";
  test::AppendToFile(archive, "old");
  // The missing file stands last, after three that exist, and the old archive must still be
  // untouched. fileList_ ends in a line break, so the name can simply be appended.
  EXPECT_FALSE(A_CreateArchive(archive, fileList_ + missing, message, false));
  EXPECT_EQ(message, "Source file '" + missing + "' does not exist.");
  EXPECT_EQ(test::ReadFile(archive), "old");
  // A list of nothing but empty lines names no file at all.
  EXPECT_FALSE(A_CreateArchive(archive, "\r\n  \r\n", message, false));
  EXPECT_EQ(message, "Source file '' does not exist.");
  EXPECT_EQ(test::ReadFile(archive), "old");

  std::string list;
  EXPECT_FALSE(A_ReadArchive(dir_.str() + "/none.zip", "", list, message, true));
  EXPECT_EQ(message, "The specified file '" + dir_.str() + "/none.zip' does not exist.");
  // The three bytes "old" are still in place from the checks above and serve as a file that is not
  // a zip.
  EXPECT_FALSE(A_ReadArchive(archive, "", list, message, true));
  EXPECT_EQ(message, "Not a zip archive [19]");

  // Two files with the same bare name cannot both be added.
  const std::string twice = dir_.str() + "/src/boot.x\r\n" + dir_.str() + "/src/boot.x";
  EXPECT_FALSE(A_CreateArchive(dir_.str() + "/twice.zip", twice, message, false));
  EXPECT_EQ(message, "File already exists [10]");
  EXPECT_FALSE(fs::exists(dir_.path() / "twice.zip"));
}

// main.x has 200 bytes and comes third in the archive. In the first case its own limit of 199
// stops it, found despite the upper-case name. In the second, setup.dat and the 100 bytes of
// boot.x leave 50 of the total, which is the number the message gives.
TEST_F(ArchiveTest, ExtractionIsBounded) {
  const std::string archive = dir_.str() + "/a.zip";
  std::string message;
  ASSERT_TRUE(A_CreateArchive(archive, fileList_, message, false)) << message;
  const fs::path out = dir_.path() / "out";
  fs::create_directory(out);
  const uint64_t setupSize = fs::file_size(dir_.path() / "src/setup.dat");
  const struct {
    const char* label;
    ArchiveLimits limits;
    std::string message;
  } cases[] = {
      {"entry over its size",
       {1u << 20, {{"setup.dat", 1u << 20}, {"MAIN.X", 199}}},
       "Archive entry 'main.x' is larger than 199 bytes"},
      {"total over the limit",
       {setupSize + 100 + 50, {}},
       "Archive entry 'main.x' is larger than 50 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // An empty list asks for every entry.
    std::string all;
    EXPECT_FALSE(A_ReadArchive(archive, out.string(), all, message, false, c.limits));
    EXPECT_EQ(message, c.message);
    EXPECT_FALSE(fs::exists(out / "main.x"));
  }
}

// A write that fails half-way (here the file size limit, as a full disk would) leaves the old
// archive in place and nothing of the new one beside it.
TEST_F(ArchiveTest, AFailedWriteKeepsTheOldArchive) {
  std::string noise(1 << 20, '\0');
  // The fixed seed gives the same bytes on each run.
  std::mt19937 random(29);
  for (char& c : noise) c = static_cast<char>(random());
  const std::string big = dir_.write("big/noise.bin", noise);
  const std::string archive = dir_.str() + "/out/kept.zip";
  std::string message;
  fs::create_directory(dir_.path() / "out");
  ASSERT_TRUE(A_CreateArchive(archive, fileList_, message, false)) << message;
  const std::string old = test::ReadFile(archive);

  // The file size limit applies to a whole process, so it is set in a child and the test itself
  // can go on writing.
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    // The signal's default action would kill the child; when it is ignored, the write fails with
    // an error that the code under test can handle. The 1 MiB of noise is well over the 256 KiB
    // limit.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{256 << 10, 256 << 10};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::string error;
    const bool written = A_CreateArchive(archive, fileList_ + "\r\n" + big, error, true);
    // _exit skips destructors, so the child does not remove the temporary folder that the parent
    // still uses. Code 0 means failure with a message, 1 an unexpected success and 2 a failure
    // without a message.
    _exit(written ? 1 : error.empty() ? 2 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(test::ReadFile(archive), old);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir_.path() / "out")) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{"kept.zip"});

  // A complete write replaces it.
  ASSERT_TRUE(A_CreateArchive(archive, fileList_ + "\r\n" + big, message, true)) << message;
  // The entries are stored uncompressed, so the archive must be larger than the noise alone.
  EXPECT_GT(fs::file_size(archive), noise.size());
}

}  // namespace
}  // namespace qv
