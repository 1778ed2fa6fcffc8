/*
 * Loads version folders from disk and checks the record made from setup.dat, the health verdict on
 * the listed files and the messages for each kind of damage. Loading and health are separate
 * results: a readable setup.dat loads even when a listed file is missing or has the wrong length.
 * Later health checks look at the disk again but leave the loaded record alone, which lets threads
 * share it. Most tests write a folder with WriteVersionFolder, damage it, and then load or check
 * it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "firm_version.h"
#include "fixtures.h"
#include "temp_dir.h"

namespace qv {
namespace {

using test::SetupText;

TEST(FirmVersion, HealthyFolderFillsEveryField) {
  test::TempDir dir;
  const std::string folder = dir.str() + "/12 Beta";
  test::WriteVersionFolder(folder, SetupText::Valid());
  clsFirmVersion v;
  // The release type comes from this argument, not from setup.dat, whose text has no entry for it.
  ASSERT_TRUE(v.A_LoadVersionFromPath(folder, "Beta"));
  EXPECT_TRUE(v.prop_IsHealthy()) << v.prop_CorruptionMessage();
  EXPECT_EQ(v.prop_CorruptionMessage(), "");
  EXPECT_EQ(v.prop_DeviceType(), 1);
  EXPECT_EQ(v.prop_IDCode(), "0001");
  EXPECT_EQ(v.prop_IDDisplayName(), "Standard unit");
  EXPECT_EQ(v.prop_ImageNumber(), 12);
  EXPECT_EQ(v.prop_VersionDisplayName(), "V1.2");
  EXPECT_EQ(v.prop_ReleaseType(), "Beta");
  EXPECT_EQ(v.prop_Path(), folder);
  EXPECT_EQ(v.prop_Notes(), "Release notes");
  ASSERT_NE(v.prop_SetupDat1(), nullptr);
  EXPECT_EQ(v.prop_SetupDat1()->prop_BootFile(), "boot.x");
  ASSERT_EQ(v.prop_NumSetupFiles(), 3);
  int32_t size = 0;
  clsFirmVersion::FileTime date{};
  // Setup files are numbered from 1, so 1 is boot.x and 3 is the last.
  EXPECT_EQ(v.A_GetSetupFileInfo(1, size, date), "boot.x");
  EXPECT_EQ(size, 100);
  EXPECT_NE(date, clsFirmVersion::FileTime{});
  // The leftover text shows that an intact file clears the reason.
  std::string corruption = "x";
  EXPECT_FALSE(v.A_IsSetupFileCorrupt(3, corruption));
  EXPECT_EQ(corruption, "");
  // Numbers outside 1 to 3 count as corrupt.
  EXPECT_TRUE(v.A_IsSetupFileCorrupt(0, corruption));
  EXPECT_TRUE(v.A_IsSetupFileCorrupt(4, corruption));
  // A recognisable value shows that an unknown file number leaves size as it was.
  size = -3;
  EXPECT_EQ(v.A_GetSetupFileInfo(4, size, date), "");
  EXPECT_EQ(size, -3);

  // A caller can condemn a version whose own files are all in order; the text given becomes its
  // corruption message.
  v.A_MarkAsCorrupt("This version is in the wrong version folder");
  EXPECT_FALSE(v.prop_IsHealthy());
  EXPECT_EQ(v.prop_CorruptionMessage(), "This version is in the wrong version folder");
}

// The exact name is tried first; another letter case on disk is found when it is missing.
TEST(FirmVersion, SetupDatInAnyLetterCase) {
  test::TempDir dir;
  const std::string folder = dir.str() + "/12";
  test::WriteVersionFolder(folder, SetupText::Valid());
  std::filesystem::rename(folder + "/setup.dat", folder + "/SETUP.DAT");
  clsFirmVersion v;
  ASSERT_TRUE(v.A_LoadVersionFromPath(folder, ""));
  EXPECT_TRUE(v.prop_IsHealthy()) << v.prop_CorruptionMessage();
  EXPECT_EQ(v.prop_ImageNumber(), 12);
}

TEST(FirmVersion, LoadFailures) {
  test::TempDir dir;
  clsFirmVersion v;
  // The folder is still empty. Path and release type are kept even so, while the image number
  // stays -1 and there is no setup.dat object.
  EXPECT_FALSE(v.A_LoadVersionFromPath(dir.str(), "Beta"));
  EXPECT_FALSE(v.prop_IsHealthy());
  EXPECT_EQ(v.prop_CorruptionMessage(), "Error reading setup.dat file - setup.dat not found");
  EXPECT_EQ(v.prop_Path(), dir.str());
  EXPECT_EQ(v.prop_ReleaseType(), "Beta");
  EXPECT_EQ(v.prop_ImageNumber(), -1);
  EXPECT_EQ(v.prop_SetupDat(), nullptr);

  // An incomplete description: the record keeps what was read before the failing section.
  test::WriteVersionFolder(dir.str(), SetupText::Valid().with("APPLICATION", "1|Main|other.x"));
  // The same object is loaded a second time, so values from the failed first load must be
  // replaced. DEVICE and FILES stand before APPLICATION in the text, which is why their values are
  // present.
  EXPECT_FALSE(v.A_LoadVersionFromPath(dir.str(), ""));
  EXPECT_FALSE(v.prop_IsHealthy());
  EXPECT_EQ(v.prop_CorruptionMessage(),
            "Error reading setup.dat file - The application file other.x specified on line 1 of "
            "the APPLICATION section  is not listed in the FILES section.");
  EXPECT_EQ(v.prop_DeviceType(), 1);
  EXPECT_EQ(v.prop_IDCode(), "0001");
  EXPECT_EQ(v.prop_ImageNumber(), 12);
  EXPECT_EQ(v.prop_NumSetupFiles(), 3);
}

TEST(FirmVersion, HealthCheckFlagsEveryFileAndNamesTheFirst) {
  namespace fs = std::filesystem;
  // damage runs on the finished folder before it is loaded. An empty message means a healthy
  // version, and an empty file state means an intact file.
  struct Case {
    const char* label;
    SetupText text;
    std::function<void(const std::string&)> damage;
    std::string message;
    std::vector<std::string> fileStates;  // boot.x, main.x, init.apf after the sort
  };
  const auto valid = SetupText::Valid();
  const std::vector<Case> cases = {
      {"two files missing",
       valid,
       [](const std::string& f) {
         // Both files are flagged on their own, but the overall message names only main.x, the
         // first of them in file order.
         fs::remove(f + "/main.x");
         fs::remove(f + "/init.apf");
       },
       "Required setup file main.x is missing!",
       {"", "File is missing!", "File is missing!"}},
      {"one byte longer",
       valid,
       [](const std::string& f) { test::AppendToFile(f + "/boot.x", "z"); },
       "Setup file boot.x is corrupt! It should be 100 bytes long but is actually 101 bytes "
       "long!",
       {"File has incorrect length!", "", ""}},
      {"found whatever its case on disk",
       valid,
       [](const std::string& f) { fs::rename(f + "/main.x", f + "/MAIN.X"); },
       "",
       {"", "", ""}},
      {"a name that leaves the folder counts as missing",
       valid.with("FILES", "boot.x|100\r\nmain.x|200\r\n../init.apf|50")
           .with("SCRIPT", "../init.apf"),
       [](const std::string& f) { test::AppendToFile(f + "/../init.apf", std::string(50, 'x')); },
       "Required setup file ../init.apf is missing!",
       {"", "", "File is missing!"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    test::TempDir dir;
    // The subfolder keeps "../init.apf" inside this test's temporary folder. That file does exist
    // there, so the verdict of missing comes from its name and not from its absence.
    const std::string folder = dir.str() + "/v";
    test::WriteVersionFolder(folder, c.text);
    c.damage(folder);
    clsFirmVersion v;
    // Damaged files do not fail the load; they only make the version unhealthy.
    EXPECT_TRUE(v.A_LoadVersionFromPath(folder, ""));
    EXPECT_EQ(v.prop_IsHealthy(), c.message.empty());
    EXPECT_EQ(v.prop_CorruptionMessage(), c.message);
    for (int32_t i = 1; i <= 3; ++i) {
      std::string corruption;
      // File numbers start at 1 and the vector at 0, hence i - 1.
      EXPECT_EQ(v.A_IsSetupFileCorrupt(i, corruption), !c.fileStates[i - 1].empty());
      EXPECT_EQ(corruption, c.fileStates[i - 1]);
    }
  }
}

// The check again reports what is on disk now; the record, shared by every device that uses the
// version, stays as it was loaded.
TEST(FirmVersion, HealthCheckAgainLeavesTheRecordAsLoaded) {
  test::TempDir dir;
  test::WriteVersionFolder(dir.str(), SetupText::Valid());
  clsFirmVersion v;
  ASSERT_TRUE(v.A_LoadVersionFromPath(dir.str(), ""));
  // Removed after loading, so the record and the disk now disagree.
  std::filesystem::remove(dir.str() + "/boot.x");
  std::string corruption;
  EXPECT_FALSE(v.A_AreSetupFilesHealthy(corruption));
  EXPECT_EQ(corruption, "Required setup file boot.x is missing!");
  EXPECT_TRUE(v.prop_IsHealthy());
  std::string fileState = "x";
  // This answers from the loaded record, in which boot.x was intact, although the check above has
  // just found it missing.
  EXPECT_FALSE(v.A_IsSetupFileCorrupt(1, fileState));
  EXPECT_EQ(fileState, "");
  int32_t size = 0;
  clsFirmVersion::FileTime date{};
  v.A_GetSetupFileInfo(1, size, date);
  EXPECT_NE(date, clsFirmVersion::FileTime{});
}

// Devices updated together check the version they share while a window lists its files.
TEST(FirmVersion, HealthChecksRunWhileTheFilesAreRead) {
  test::TempDir dir;
  test::WriteVersionFolder(dir.str(), SetupText::Valid());
  clsFirmVersion v;
  ASSERT_TRUE(v.A_LoadVersionFromPath(dir.str(), ""));
  // One byte more than the 200 listed, made after loading, so only a new check can notice it.
  std::filesystem::resize_file(dir.str() + "/main.x", 201);
  // Sized before the threads start, so the references they hold stay valid, and each thread writes
  // to a string of its own.
  std::vector<std::string> reasons(3);
  std::vector<std::thread> checks;
  for (std::string& reason : reasons) {
    checks.emplace_back([&v, &reason] { v.A_AreSetupFilesHealthy(reason); });
  }
  std::string fileState;
  // Runs while the threads check the same file. The answer must stay at the loaded state and not
  // pick up their finding.
  for (int i = 0; i < 100; ++i) EXPECT_FALSE(v.A_IsSetupFileCorrupt(2, fileState));
  // The reasons may be read only after every thread has finished writing them.
  for (std::thread& t : checks) t.join();
  for (const std::string& reason : reasons) {
    EXPECT_EQ(reason,
              "Setup file main.x is corrupt! It should be 200 bytes long but is actually 201 "
              "bytes long!");
  }
}

}  // namespace
}  // namespace qv
