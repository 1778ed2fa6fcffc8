/*
 * Checks small helpers: the device type tables, unit IDs, version numbers and the program's
 * folders. The folder tests work inside a temporary folder, set the roots where a case needs its
 * own, call the helper and then look at the disk. ScriptedPrompts collects the message boxes, so a
 * test can tell whether the user would have been told something and in what words. Checks that
 * rest on file permissions are skipped under root, which is not bound by them.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "app_folders.h"
#include "device_types.h"
#include "temp_dir.h"
#include "version_number.h"

namespace qv {
namespace {

TEST(DeviceTypes, NamesDescriptionsAndReverse) {
  EXPECT_EQ(DeviceTypeName(0), "Unknown");
  EXPECT_EQ(DeviceTypeName(2), "QV-4480");
  EXPECT_EQ(DeviceTypeDescription(3), "QV-3360 TE Simulator");
  // A number outside the table gives empty text, unlike 0, which is an entry of its own called
  // "Unknown". The search by name ignores case.
  EXPECT_EQ(DeviceTypeName(4), "");
  EXPECT_EQ(DeviceTypeDescription(-1), "");
  EXPECT_EQ(DeviceTypeFromName("qv-3310"), 1);
  EXPECT_EQ(DeviceTypeFromName("Unknown"), 0);
  EXPECT_EQ(SupportedIDCodes(1), std::vector<std::string>{"0001"});
  EXPECT_TRUE(SupportedIDCodes(0).empty());
}

TEST(UnitId, SixteenHexDigitsBeginningWith10) {
  // The valid cases have 16 digits in upper or lower case. The others break one rule each: they
  // begin with 11, hold a G, have 15 digits or have 17.
  struct Case {
    const char* id;
    bool valid;
  } cases[] = {{"10A3F00000000001", true},  {"10a3f0000000000b", true},
               {"11A3F00000000001", false}, {"10A3G00000000001", false},
               {"10A3F0000000001", false},  {"10A3F000000000011", false}};
  for (const auto& c : cases) EXPECT_EQ(IsValidUnitID(c.id), c.valid) << c.id;
}

TEST(Versions, ParseAndCompare) {
  VersionNumber v;
  EXPECT_FALSE(ParseVersion("", v));
  // Missing parts count as 0, so "2" is 2.0.0. A part that is no number also becomes 0 without
  // failing the whole, and a fourth part is ignored.
  struct Case {
    const char* text;
    VersionNumber expected;
  } cases[] = {{"3.02", {3, 2, 0}},
               {"2", {2, 0, 0}},
               {"1.x.3", {1, 0, 3}},
               {"1.2.3.4", {1, 2, 3}},
               {"1.10.0", {1, 10, 0}}};
  for (const auto& c : cases) {
    EXPECT_TRUE(ParseVersion(c.text, v));
    EXPECT_EQ(v, c.expected) << c.text;
  }
  // Parts are compared as numbers: 10 is above 9, though as text "10" would sort first.
  EXPECT_EQ(CompareVersions({1, 10, 0}, {1, 9, 9}), 1);
  EXPECT_EQ(CompareVersions({1, 9, 9}, {1, 10, 0}), -1);
  EXPECT_EQ(CompareVersions({2, 0, 1}, {2, 0, 1}), 0);
}

class Folders : public test::AppFoldersTest {};

TEST_F(Folders, LayoutUnderTheBaseAndInstallationFolders) {
  const std::string base = temp_.str() + "/local/Veltrane/qvUpdate";
  EXPECT_EQ(GetAppFolder(AppFolderBase), base);
  EXPECT_EQ(GetAppFolder(AppFolderDownloads), base + "/Temp/Downloads");
  EXPECT_EQ(GetAppFolder(AppFolderHelp), temp_.str() + "/install/Help");
  EXPECT_EQ(GetAppFolder(AppFolderSettings), base);
  // A number that stands for no folder falls back to the base folder.
  EXPECT_EQ(GetAppFolder(42), base);
}

TEST_F(Folders, InstalledProgramTakesItsDataFromShareAndNeverWritesThere) {
  // Writing this file makes usr/share/qvupdate exist, the sign by which SetProgramFolder knows an
  // installation when it starts from usr/bin. The other two program folders have no such neighbour
  // and serve as their own installation folder.
  temp_.write("usr/share/qvupdate/Graphics/qvupdate.png", "png");
  std::filesystem::create_directories(temp_.path() / "opt/bin");
  std::filesystem::create_directories(temp_.path() / "build/app/ui");
  struct Case {
    const char* programFolder;
    const char* installFolder;
    bool readOnly;
  } cases[] = {{"usr/bin", "usr/share/qvupdate", true},
               {"opt/bin", "opt/bin", false},  // no share/qvupdate: not an installed layout
               {"build/app/ui", "build/app/ui", false}};
  for (const auto& c : cases) {
    // Each case gets its own folder under local, so folders made by an earlier case cannot satisfy
    // the checks of a later one.
    FolderRoots roots{temp_.str() + "/local/" + c.programFolder, ""};
    roots.SetProgramFolder(temp_.str() + "/" + c.programFolder);
    EXPECT_EQ(roots.installFolder, temp_.str() + "/" + c.installFolder) << c.programFolder;
    EXPECT_EQ(roots.readOnlyInstall, c.readOnly) << c.programFolder;

    // Must come before CreateAllAppFolders and GetAppFolder, which take no roots and work from the
    // ones set here.
    SetFolderRoots(roots);
    ScriptedPrompts prompts;
    ASSERT_TRUE(CreateAllAppFolders(prompts)) << c.programFolder;
    EXPECT_TRUE(prompts.boxes().empty());
    for (int32_t f : {AppFolderVersions, AppFolderBackup, AppFolderDecompress, AppFolderImports}) {
      EXPECT_TRUE(std::filesystem::is_directory(GetAppFolder(f))) << GetAppFolder(f);
    }
    // A build tree gets its Help folder made beside the program; an installation does not.
    EXPECT_EQ(std::filesystem::exists(roots.installFolder + "/Help"), !c.readOnly)
        << c.programFolder;
  }
  if (::geteuid() != 0) {  // root may write anywhere
    ::chmod((temp_.str() + "/opt/bin").c_str(), 0555);
    // A program folder that cannot be written to counts as read-only even without the installed
    // layout. Its mode is set back afterwards, since the Help folder made in it above could not be
    // removed otherwise.
    FolderRoots roots;
    roots.SetProgramFolder(temp_.str() + "/opt/bin");
    EXPECT_TRUE(roots.readOnlyInstall);
    ::chmod((temp_.str() + "/opt/bin").c_str(), 0755);
  }
}

TEST_F(Folders, CreateFolderPathMakesParentsAndReportsFailure) {
  ScriptedPrompts prompts;
  // The doubled slash must count as one separator.
  const std::string deep = temp_.str() + "/a//b/c";
  EXPECT_TRUE(CreateFolderPath(deep, prompts));
  EXPECT_TRUE(std::filesystem::is_directory(deep));
  // A regular file stands where the parent folder should be, so this fails for root as well.
  const std::string blocked = temp_.write("file", "x") + "/sub";
  EXPECT_FALSE(CreateFolderPath(blocked, prompts));
  ASSERT_EQ(prompts.boxes().size(), 1u);
  EXPECT_EQ(prompts.boxes()[0].text,
            "Path " + blocked +
                " doesn't exist and could not be created.\r\nPlease check with "
                "your system administrator that you have full access to this path");
}

TEST_F(Folders, DeleteFilesInFolderKeepsSubfoldersHiddenAndUndeletableFiles) {
  temp_.write("d/one", "1");
  temp_.write("d/two", "2");
  temp_.write("d/.hidden", "h");
  temp_.write("d/sub/keep", "k");
  DeleteFilesInFolder(temp_.str() + "/d");
  std::vector<std::string> left;
  for (auto& e : std::filesystem::directory_iterator(temp_.path() / "d")) {
    left.push_back(e.path().filename().string());
  }
  // A directory iterator gives names in no fixed order, so they are sorted before the comparison.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".hidden", "sub"}));

  if (::geteuid() != 0) {  // root deletes anything: the stuck file cannot be staged
    // Deleting a file takes write permission on its folder, not on the file, so mode 0500 on "ro"
    // is what keeps "stuck" in place.
    temp_.write("ro/stuck", "s");
    ::chmod((temp_.str() + "/ro").c_str(), 0500);
    DeleteFilesInFolder(temp_.str() + "/ro");  // returns instead of retrying forever
    EXPECT_TRUE(std::filesystem::exists(temp_.path() / "ro/stuck"));
  }
}

}  // namespace
}  // namespace qv
