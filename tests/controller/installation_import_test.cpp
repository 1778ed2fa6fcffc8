/*
 * Runs the start-up import by creating a controller over prepared folders. Two jobs are covered:
 * copying shipped backups, versions and archives from the install folder to the user's folders,
 * and importing the archives that wait in the Imports folder into the version database. Files and
 * state_ have to be set up before Create(), because the work is done inside it. The outcome is
 * read back from the disk, the database, the error log and the recorded events.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app_folders.h"
#include "archive.h"
#include "controller_bed.h"
#include "minisign_tool.h"
#include "version_db.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

class InstallationImport : public ControllerBed {
 protected:
  std::string Install(const std::string& relative) const {
    return GetFolderRoots().installFolder + "/" + relative;
  }
  // A firmware archive of a QV-3310 version made in a scratch folder.
  std::string Archive(int32_t image) {
    // Each image number gets a folder of its own, so the files of archives made in the same test
    // do not mix.
    const std::string folder = temp_.str() + "/scratch/" + std::to_string(image);
    PackageContents contents = TypicalPackage(1);
    contents.image = image;
    MakeVersion(folder, contents);
    std::string list;
    // A_CreateArchive takes its files as one string, with each path ended by a line break.
    for (const auto& e : fs::directory_iterator(folder)) list += e.path().string() + "\r\n";
    // The name is built from type, ID code and image: image 104 gives QV-3310_0001_104.zip, the
    // name the tests look for.
    const std::string path = temp_.str() + "/scratch/" + ArchiveFileName(1, "0001", image, "");
    std::string error;
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not
    // compile in a function that returns a string.
    EXPECT_TRUE(A_CreateArchive(path, list, error, false)) << error;
    return path;
  }
};

TEST_F(InstallationImport, FirstRunPortCopiesWhatIsMissing) {
  // The copy needs a changed version and a PortedAppData that is still false; the next test sets
  // the latter to true and nothing is copied.
  state_.AppVersionChanged = true;
  state_.PortedAppData = false;
  for (const char* name :
       {"10A3F00000000001.apf", "10A3F00000000002.APF", "10A3F00000000003.apf"}) {
    temp_.write("install/backup/" + std::string(name), std::string("shipped ") + name);
  }
  // Only .apf files count as backups, in either case of the extension. Three are shipped and the
  // user already has the first, so two are copied and the progress line says 2.
  temp_.write("install/backup/readme.txt", "not a backup");
  temp_.write("local/Veltrane/qvUpdate/Backup/10A3F00000000001.apf", "the user's own");
  // A version the user already has stays as it is; a new one is copied with its plain files.
  temp_.write("install/Versions/QV-3310/0001/103/setup.dat", "shipped");
  temp_.write("install/Versions/QV-3310/0001/104/setup.dat", "shipped 104");
  // This and the next two files must be passed over: a subfolder inside a version, a top folder
  // named Other, and a folder abc where the ID code belongs.
  temp_.write("install/Versions/QV-3310/0001/104/sub/skipped.txt", "x");
  temp_.write("install/Versions/Other/0001/5/setup.dat", "x");
  temp_.write("install/Versions/QV-3310/abc/5/setup.dat", "x");
  temp_.write("local/Veltrane/qvUpdate/Versions/QV-3310/0001/103/setup.dat", "the user's");
  temp_.write("install/Imports/QV-3310_0001_9.zip", "new");
  temp_.write("local/Veltrane/qvUpdate/Imports/kept.txt", "old");
  // Imports follows another rule than backups and versions: a file of the same name is
  // overwritten, not kept.
  temp_.write("install/Imports/kept.txt", "replaced");

  Create();
  const std::string backup = GetAppFolder(AppFolderBackup);
  EXPECT_EQ(ReadFile(backup + "/10A3F00000000001.apf"), "the user's own");
  EXPECT_EQ(ReadFile(backup + "/10A3F00000000002.APF"), "shipped 10A3F00000000002.APF");
  EXPECT_FALSE(fs::exists(backup + "/readme.txt"));
  EXPECT_EQ(std::ranges::count(recorded_.Progress(), "Moved  2 files"), 1);
  EXPECT_TRUE(fs::exists(Install("backup/10A3F00000000002.APF")));  // sources stay

  const std::string versions = GetAppFolder(AppFolderVersions);
  EXPECT_EQ(ReadFile(versions + "/QV-3310/0001/103/setup.dat"), "the user's");
  EXPECT_EQ(ReadFile(versions + "/QV-3310/0001/104/setup.dat"), "shipped 104");
  EXPECT_FALSE(fs::exists(versions + "/QV-3310/0001/104/sub"));
  EXPECT_FALSE(fs::exists(versions + "/Other"));
  EXPECT_FALSE(fs::exists(versions + "/QV-3310/abc"));

  EXPECT_EQ(ReadFile(GetAppFolder(AppFolderImports) + "/kept.txt"), "replaced");
  // The flag is set by the run itself, which keeps the next start from copying again.
  EXPECT_TRUE(state_.PortedAppData);
  // The caption for the while, then the normal one again.
  std::vector<std::string> captions;
  for (const auto& e : recorded_.Of<events::CaptionChanged>()) captions.push_back(e.text);
  EXPECT_EQ(captions, (std::vector<std::string>{"Importing data for installation...", ""}));
}

TEST_F(InstallationImport, PortRunsOnlyOnceAVersion) {
  state_.AppVersionChanged = true;
  state_.PortedAppData = true;
  temp_.write("install/backup/10A3F00000000001.apf", "shipped");
  Create();
  EXPECT_FALSE(fs::exists(GetAppFolder(AppFolderBackup) + "/10A3F00000000001.apf"));
}

TEST_F(InstallationImport, WaitingArchivesAreImportedOrLoggedAndAlwaysDeleted) {
  const std::string imports = GetAppFolder(AppFolderImports);
  fs::copy_file(Archive(104), imports + "/QV-3310_0001_104.zip");
  // The upper-case extension still makes this a waiting archive, and its content makes the import
  // fail. It is deleted all the same, so it cannot fail again at the next start.
  temp_.write("local/Veltrane/qvUpdate/Imports/QV-3310_0001_105.ZIP", "not a zip at all");
  temp_.write("local/Veltrane/qvUpdate/Imports/notes.txt", "stays");
  auto& c = Create();

  EXPECT_NE(c.VersionDB().prop_GetVersionBySearch(1, "0001", 104, ""), nullptr);
  EXPECT_FALSE(fs::exists(imports + "/QV-3310_0001_104.zip"));
  EXPECT_FALSE(fs::exists(imports + "/QV-3310_0001_105.ZIP"));
  EXPECT_TRUE(fs::exists(imports + "/notes.txt"));

  // Failures share one log entry, with one message for each archive that could not be imported.
  ASSERT_EQ(c.Errors().prop_NumErrors(), 1);
  LogTime time{};
  int32_t count = 0;
  EXPECT_EQ(c.Errors().A_GetErrorInfo(1, time, count), "Error Importing Firmware Archive(s)");
  ASSERT_EQ(count, 1);
  EXPECT_TRUE(c.Errors().A_GetErrorMsgs(1, 1).starts_with("Failed to import " + imports +
                                                          "/QV-3310_0001_105.ZIP :"))
      << c.Errors().A_GetErrorMsgs(1, 1);
  const auto shown = recorded_.Of<events::ErrorShown>();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "Error Occurred while importing firmware archives for first use");
  EXPECT_EQ(shown[0].message,
            "One or more errors occured while importing the firmware archives distributed with "
            "this application. Please try to update this program through the web-update "
            "utility or contact technical support for assistance.For details on the error click "
            "'More Details' or click 'OK' to continue.");
  // The error display interrupts start-up but does not end it: the mode goes back to initialising
  // and still reaches the device list.
  EXPECT_EQ(recorded_.Modes(), (std::vector<DisplayMode>{DisplayInitialising, DisplayError,
                                                         DisplayInitialising, DisplayDeviceList}));
}

// With a trusted key set, a waiting archive needs a good signature beside it.
TEST_F(InstallationImport, WaitingArchivesNeedASignatureWhenAKeyIsSet) {
  const MinisignKeyPair keys = MakeMinisignKeys(temp_.str(), "quality");
  const MinisignKeyPair other = MakeMinisignKeys(temp_.str(), "other");
  state_.WebUpdatePublicKey = keys.publicKey;
  const std::string imports = GetAppFolder(AppFolderImports);
  // One archive for each outcome: 104 is signed with the key that is set, 105 with another key,
  // and 106 not at all. Only 104 may reach the database.
  const std::vector<std::pair<int32_t, const MinisignKeyPair*>> archives{
      {104, &keys}, {105, &other}, {106, nullptr}};
  for (const auto& [image, signer] : archives) {
    const std::string path = imports + "/" + ArchiveFileName(1, "0001", image, "");
    fs::copy_file(Archive(image), path);
    // Signed after the copy, so that the signature is made for the file in the Imports folder and
    // not for the one in the scratch folder.
    if (signer) {
      ASSERT_TRUE(MinisignSign(*signer, {path}));
    }
  }
  auto& c = Create();

  EXPECT_NE(c.VersionDB().prop_GetVersionBySearch(1, "0001", 104, ""), nullptr);
  EXPECT_EQ(c.VersionDB().prop_GetVersionBySearch(1, "0001", 105, ""), nullptr);
  EXPECT_EQ(c.VersionDB().prop_GetVersionBySearch(1, "0001", 106, ""), nullptr);
  // Nothing may be left over, neither the refused archives nor the signature files.
  EXPECT_TRUE(fs::is_empty(imports));
  ASSERT_EQ(c.Errors().prop_NumErrors(), 1);
  LogTime time{};
  int32_t count = 0;
  c.Errors().A_GetErrorInfo(1, time, count);
  ASSERT_EQ(count, 2);
  EXPECT_TRUE(c.Errors().A_GetErrorMsgs(1, 1).starts_with(
      "Failed to import " + imports +
      "/QV-3310_0001_105.zip :Signature check of QV-3310_0001_105.zip failed: signed with key "))
      << c.Errors().A_GetErrorMsgs(1, 1);
  EXPECT_TRUE(c.Errors().A_GetErrorMsgs(1, 2).starts_with(
      "Failed to import " + imports +
      "/QV-3310_0001_106.zip :QV-3310_0001_106.zip is not signed: QV-3310_0001_106.zip.minisig"))
      << c.Errors().A_GetErrorMsgs(1, 2);
}

TEST_F(InstallationImport, AutomationModeLogsWithoutWaiting) {
  // The failure is still logged, but the error display, which waits for someone to press OK, is
  // not entered.
  state_.AutomationMode = true;
  temp_.write("local/Veltrane/qvUpdate/Imports/QV-3310_0001_105.zip", "not a zip at all");
  auto& c = Create();
  EXPECT_EQ(c.Errors().prop_NumErrors(), 1);
  EXPECT_EQ(std::ranges::count(recorded_.Modes(), DisplayError), 0);
}

TEST_F(InstallationImport, ErrorDisplayWaitsForOK) {
  // Stops the views from pressing OK by themselves, so that only the scheduled click can end the
  // error display.
  views_.pressOK = false;
  temp_.write("local/Veltrane/qvUpdate/Imports/QV-3310_0001_105.zip", "not a zip at all");
  // The user presses OK a minute after the error display shows.
  clock_.schedule(60000, [this] { views_.main->events.BtnOKClick(); });
  const uint64_t start = clock_.elapsedTotal();
  Create();
  // Create() may not come back before the click at 60000 ms; a smaller difference would mean that
  // start-up went on without the user.
  EXPECT_GE(clock_.elapsedTotal() - start, 60000u);
  EXPECT_EQ(recorded_.Modes().back(), DisplayDeviceList);
}

}  // namespace
}  // namespace qv::test
