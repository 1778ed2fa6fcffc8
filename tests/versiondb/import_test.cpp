#include <gtest/gtest.h>

#include <filesystem>

#include "app_folders.h"
#include "fixtures.h"
#include "temp_dir.h"
#include "version_db.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::SetupText;

const std::string kPrefix = "Error importing firmware archive: ";

class ImportTest : public test::AppFoldersTest {
 protected:
  void SetUp() override {
    AppFoldersTest::SetUp();
    root_ = temp_.str() + "/root";
    fs::create_directories(root_);
    std::string message;
    ASSERT_TRUE(db_.A_LoadDatabase(root_, message)) << message;
    changedId_ = db_.DatabaseChanged.Add([this] { ++changed_; });
    deleteId_ =
        db_.OnFirmwareDelete.Add([this](const FirmVersionPtr& v) { deleted_.push_back(v); });
  }
  void TearDown() override {
    db_.DatabaseChanged.Remove(changedId_);
    db_.OnFirmwareDelete.Remove(deleteId_);
    AppFoldersTest::TearDown();
  }

  // A version folder of text below the temp folder, and its files as "name\tpath" lines.
  std::vector<std::pair<std::string, std::string>> source(const SetupText& text,
                                                          const std::string& folder = "src") {
    const std::string path = temp_.str() + "/" + folder;
    fs::remove_all(path);
    test::WriteVersionFolder(path, text);
    std::vector<std::pair<std::string, std::string>> entries = {{"setup.dat", path + "/setup.dat"}};
    for (const auto& [name, size] : text.files()) entries.emplace_back(name, path + "/" + name);
    return entries;
  }
  // Writes an archive with Python's zipfile: entry name -> source file.
  std::string pyZip(const std::string& name,
                    const std::vector<std::pair<std::string, std::string>>& entries) {
    const std::string archive = temp_.str() + "/" + name;
    std::string command =
        "/usr/bin/python3 -c \"import sys,zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
        "for n, p in zip(sys.argv[2::2], sys.argv[3::2]): z.writestr(zipfile.ZipInfo(n), "
        "open(p, 'rb').read(), zipfile.ZIP_DEFLATED)\n"
        "z.close()\" '" +
        archive + "'";
    for (const auto& [entry, path] : entries) command += " '" + entry + "' '" + path + "'";
    const auto result = test::RunCommand(command);
    EXPECT_EQ(result.first, 0) << result.second;
    return archive;
  }
  // Writes an archive with Info-ZIP's zip -9 from the files of a folder.
  std::string infoZip(const std::string& name, const std::string& folder) {
    const std::string archive = temp_.str() + "/" + name;
    const auto result =
        test::RunCommand("cd '" + folder + "' && zip -9 -q -X '" + archive + "' * 2>&1");
    EXPECT_EQ(result.first, 0) << result.second;
    return archive;
  }
  bool import(const std::string& archive, std::string& failure) {
    return db_.A_ImportVersionFromFile(archive, failure);
  }
  // Every file below the temp folder, relative to it, except the sources and archives.
  std::vector<std::string> filesBelow(const std::string& folder) const {
    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
      if (e.is_regular_file()) files.push_back(fs::relative(e.path(), folder).string());
    }
    std::sort(files.begin(), files.end());
    return files;
  }

  std::string root_;
  clsVersionDB db_;
  int changed_ = 0;
  std::vector<FirmVersionPtr> deleted_;
  int changedId_ = 0, deleteId_ = 0;
};

TEST_F(ImportTest, ArchivesOfIndependentWritersImport) {
  const struct {
    const char* archiveName;
    bool python;
    const char* folder;
    const char* releaseType;
  } cases[] = {
      {"QV-3310_0001_12.zip", false, "QV-3310/0001/12", ""},
      {"QV-3310_0001_12_Beta.zip", true, "QV-3310/0001/12 Beta", "Beta"},
      {"QV-3310_0001_14.ZIP", true, "QV-3310/0001/14", ""},
  };
  int images[] = {12, 12, 14};
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.archiveName);
    const auto text = SetupText::For("QV-3310", "0001", images[i]);
    const auto entries = source(text);
    const std::string archive =
        c.python ? pyZip(c.archiveName, entries) : infoZip(c.archiveName, temp_.str() + "/src");
    std::string failure = "stale";
    changed_ = 0;
    ASSERT_TRUE(import(archive, failure)) << failure;
    EXPECT_EQ(failure, "");
    EXPECT_EQ(changed_, 1);
    EXPECT_TRUE(deleted_.empty());
    const FirmVersionPtr v = db_.prop_GetVersionBySearch(1, "0001", images[i], c.releaseType);
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->prop_IsHealthy()) << v->prop_CorruptionMessage();
    EXPECT_EQ(v->prop_Path(), root_ + "/" + c.folder);
    EXPECT_EQ(v->prop_ReleaseType(), c.releaseType);
    for (const auto& [name, path] : entries) {
      EXPECT_EQ(test::ReadFile(root_ + "/" + c.folder + "/" + name), test::ReadFile(path));
    }
    EXPECT_TRUE(fs::is_empty(GetAppFolder(AppFolderDecompress)));
  }
  EXPECT_EQ(db_.prop_NumDeviceFolders(), 1);
  EXPECT_EQ(db_.prop_NumDeviceIDs(1), 1);
  EXPECT_EQ(db_.prop_DeviceIDName(1, 1), "Standard unit");
  EXPECT_EQ(db_.prop_NumDeviceVersions(1, 1), 3);

  // What was imported is what the next load finds.
  std::string message;
  ASSERT_TRUE(db_.A_LoadDatabase(root_, message));
  int32_t unhealthy = -1;
  EXPECT_EQ(db_.A_GetNumHealthyVersions(unhealthy), 3);
  EXPECT_EQ(unhealthy, 0);
}

TEST_F(ImportTest, ArchiveNameAndExtensionChecks) {
  const std::string format = kPrefix + "Incorrect file name format!";
  const struct {
    std::string path, failure;
  } cases[] = {
      {"/x/QV-3310_0001_12.rar",
       kPrefix + "File extension rar is not supported by this application"},
      {"QV-3310_0001_12", kPrefix + "File extension  is not supported by this application"},
      {"/x/QV3310_0001_12.zip", format},
      {"QV-3310_0001_1a.zip", format},
      {"QV-3310__12.zip", format},
      {"QV-3310_0001.zip", format},
      {"C:\\dl\\QV-9999_0001_12.zip", format},
      {"/x/QV-3310_0001_12.tar.zip/other", format},
  };
  for (const auto& c : cases) {
    std::string failure;
    EXPECT_FALSE(import(c.path, failure));
    EXPECT_EQ(failure, c.failure) << c.path;
  }
  EXPECT_EQ(changed_, 0);
}

TEST_F(ImportTest, ContentFailures) {
  const auto valid = SetupText::Valid();
  auto entries = source(valid);
  const std::string lacking =
      pyZip("QV-3310_0001_12.zip", {entries[0], entries[1], entries[3]});  // no main.x
  const std::string badSetup = pyZip("QV-3310_0001_13.zip", source(valid.without("BOOT")));
  const std::string empty = pyZip("QV-3310_0001_14.zip", {});
  const std::string notZip = temp_.str() + "/QV-3310_0001_15.zip";
  test::AppendToFile(notZip, "not an archive");
  const std::string absent = temp_.str() + "/QV-3310_0001_16.zip";
  const struct {
    std::string archive, failure;
  } cases[] = {
      {lacking, kPrefix + "Required setup file main.x is missing!"},
      {badSetup, kPrefix + "Error reading setup.dat file - BOOT section is missing"},
      {empty, "Archive " + empty + " is empty or corrupt! Zero files found in archive"},
      {notZip,
       kPrefix + "Unable to list contents of archive " + notZip + ":Not a zip archive [19]"},
      {absent, kPrefix + "Unable to list contents of archive " + absent + ":The specified file '" +
                   absent + "' does not exist."},
  };
  for (const auto& c : cases) {
    std::string failure;
    EXPECT_FALSE(import(c.archive, failure));
    EXPECT_EQ(failure, c.failure);
    EXPECT_TRUE(fs::is_empty(GetAppFolder(AppFolderDecompress)));
  }
  EXPECT_TRUE(fs::is_empty(root_));
  EXPECT_EQ(changed_, 0);
}

// The extraction bound lies above the listed length, so the health check names the length.
TEST_F(ImportTest, AFileLongerThanListedFailsTheHealthCheck) {
  const auto entries = source(SetupText::Valid());
  for (const size_t extra : {size_t{1}, size_t{1} << 20}) {
    const std::string longer = temp_.str() + "/longer";
    fs::remove(longer);
    test::AppendToFile(longer, std::string(200 + extra, 'm'));
    auto withLonger = entries;
    withLonger[2].second = longer;  // main.x, listed as 200 bytes
    std::string failure;
    EXPECT_FALSE(import(pyZip("QV-3310_0001_12.zip", withLonger), failure));
    EXPECT_EQ(failure, kPrefix +
                           "Setup file main.x is corrupt! It should be 200 bytes long but "
                           "is actually " +
                           std::to_string(200 + extra) + " bytes long!");
  }
  EXPECT_TRUE(fs::is_empty(root_));
  EXPECT_TRUE(fs::is_empty(GetAppFolder(AppFolderDecompress)));
}

// Files an earlier use left in the decompress folder, hidden or in subfolders, never stand in
// for files the archive lacks.
TEST_F(ImportTest, LeftoversInTheDecompressFolderAreNotUsed) {
  const auto text =
      SetupText::Valid().with("FILES", "boot.x|100\r\nmain.x|200\r\ninit.apf|50\r\n.hidden.apf|10");
  auto entries = source(text);
  entries.pop_back();  // .hidden.apf
  const std::string decompress = GetAppFolder(AppFolderDecompress);
  test::AppendToFile(decompress + "/.hidden.apf", std::string(10, 'h'));
  fs::create_directories(decompress + "/.old");
  test::AppendToFile(decompress + "/.old/.hidden.apf", std::string(10, 'h'));
  std::string failure;
  EXPECT_FALSE(import(pyZip("QV-3310_0001_12.zip", entries), failure));
  EXPECT_EQ(failure, kPrefix + "Required setup file .hidden.apf is missing!");
  EXPECT_TRUE(fs::is_empty(decompress));
  EXPECT_TRUE(fs::is_empty(root_));
}

TEST_F(ImportTest, ImportingTwiceReplacesInPlace) {
  const std::string archive = pyZip("QV-3310_0001_12_Beta.zip", source(SetupText::Valid()));
  std::string failure;
  ASSERT_TRUE(import(archive, failure)) << failure;
  const FirmVersionPtr first = db_.prop_DeviceVersion(1, 1, 1);
  ASSERT_NE(first, nullptr);
  test::AppendToFile(root_ + "/QV-3310/0001/12 Beta/stale.txt", "left by hand");

  const std::string again =
      pyZip("QV-3310_0001_12_BETA.zip", source(SetupText::Valid().with("NOTES", "second")));
  changed_ = 0;
  ASSERT_TRUE(import(again, failure)) << failure;
  ASSERT_EQ(deleted_.size(), 1u);
  EXPECT_EQ(deleted_[0], first);
  EXPECT_EQ(changed_, 1);
  ASSERT_EQ(db_.prop_NumDeviceVersions(1, 1), 1);
  const FirmVersionPtr second = db_.prop_DeviceVersion(1, 1, 1);
  EXPECT_NE(second, first);
  EXPECT_EQ(second->prop_Notes(), "second");
  EXPECT_EQ(second->prop_Path(), root_ + "/QV-3310/0001/12 Beta");
  EXPECT_FALSE(fs::exists(root_ + "/QV-3310/0001/.staging-12 Beta"));
  EXPECT_EQ(
      filesBelow(root_),
      (std::vector<std::string>{"QV-3310/0001/12 Beta/boot.x", "QV-3310/0001/12 Beta/init.apf",
                                "QV-3310/0001/12 Beta/main.x", "QV-3310/0001/12 Beta/setup.dat"}));
}

TEST_F(ImportTest, SetupDatDecidesTheFolders) {
  const std::string archive = pyZip("QV-3360_0009_99.zip", source(SetupText::Valid()));
  std::string failure;
  ASSERT_TRUE(import(archive, failure)) << failure;
  EXPECT_TRUE(fs::exists(root_ + "/QV-3310/0001/12/setup.dat"));
  EXPECT_FALSE(fs::exists(root_ + "/QV-3360"));
  EXPECT_EQ(db_.prop_DeviceFolderType(1), 1);
}

TEST_F(ImportTest, FailedStagingKeepsTheVersionInPlace) {
  const std::string archive = pyZip("QV-3310_0001_12.zip", source(SetupText::Valid()));
  std::string failure;
  ASSERT_TRUE(import(archive, failure)) << failure;
  const FirmVersionPtr first = db_.prop_DeviceVersion(1, 1, 1);
  // The ID folder is no longer a folder: nothing can be copied next to the version.
  fs::rename(root_ + "/QV-3310/0001", root_ + "/moved");
  test::AppendToFile(root_ + "/QV-3310/0001", "a file");
  EXPECT_FALSE(import(archive, failure));
  EXPECT_EQ(failure, "Error copying file setup.dat - Not a directory");
  EXPECT_TRUE(deleted_.empty());
  EXPECT_EQ(db_.prop_DeviceVersion(1, 1, 1), first);
  EXPECT_TRUE(fs::is_empty(GetAppFolder(AppFolderDecompress)));
}

TEST_F(ImportTest, FailureAfterNewEntriesStillAnnouncesTheChange) {
  const std::string archive = pyZip("QV-3310_0001_12.zip", source(SetupText::Valid()));
  test::AppendToFile(root_ + "/QV-3310", "a file where the model folder belongs");
  std::string failure;
  EXPECT_FALSE(import(archive, failure));
  EXPECT_EQ(failure, "Error copying file setup.dat - Not a directory");
  EXPECT_EQ(changed_, 1);
  ASSERT_EQ(db_.prop_NumDeviceFolders(), 1);
  EXPECT_EQ(db_.prop_DeviceIDCode(1, 1), "0001");
  EXPECT_EQ(db_.prop_NumDeviceVersions(1, 1), 0);
}

TEST_F(ImportTest, MaliciousArchivesAreRefusedWithNothingWrittenOutside) {
  const auto entries = source(SetupText::Valid());
  const std::string outside = temp_.str() + "/outside";
  const std::string names[] = {
      "../evil.x", "../../evil.x", outside + "/abs.x", "sub/setup.dat", "..\\evil.x", "C:evil.x",
      "..",        "sub/",
  };
  for (const std::string& bad : names) {
    SCOPED_TRACE(bad);
    auto withBad = entries;
    withBad.emplace_back(bad, entries[1].second);
    const std::string archive = pyZip("QV-3310_0001_12.zip", withBad);
    std::string failure;
    EXPECT_FALSE(import(archive, failure));
    EXPECT_EQ(failure, kPrefix + "Unable to list contents of archive " + archive +
                           ":Archive entry '" + bad + "' is not a plain file name");
  }
  // An entry far longer than setup.dat lists for it.
  const std::string big = temp_.str() + "/big";
  test::AppendToFile(big, std::string(4u << 20, '\0'));
  auto oversized = entries;
  oversized[2].second = big;  // main.x, listed as 200 bytes
  const std::string archive = pyZip("QV-3310_0001_12.zip", oversized);
  std::string failure;
  EXPECT_FALSE(import(archive, failure));
  EXPECT_EQ(failure, kPrefix + "Unable to list contents of archive " + archive +
                         ":Archive entry 'main.x' is larger than 1048776 bytes");

  EXPECT_FALSE(fs::exists(outside));
  EXPECT_TRUE(fs::is_empty(root_));
  EXPECT_TRUE(fs::is_empty(GetAppFolder(AppFolderDecompress)));
  for (const std::string& file : filesBelow(temp_.str())) {
    EXPECT_EQ(file.find("evil"), std::string::npos) << file;
  }
  EXPECT_EQ(changed_, 0);
}

}  // namespace
}  // namespace qv
