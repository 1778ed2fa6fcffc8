/*
 * Builds small firmware trees in a temporary folder and checks what clsVersionDB makes of them:
 * which folders enter the tree, which versions get marked as unhealthy, what the searches return
 * and which events fire. Paths read root/device/ID code/version, while the setup text inside a
 * version folder names its own device, ID and image, so a test can make the two disagree. A
 * typical test writes folders, loads them, then asks through indices that start at 1. Where
 * identity matters, records are compared by pointer. The threading test compares textual dumps of
 * the tree instead.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "fixtures.h"
#include "temp_dir.h"
#include "version_db.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::SetupText;

// Records the events a database raises while it lives.
struct EventLog {
  // Create the log after the load under test has been prepared, or that earlier load's events are
  // counted too. The database must outlive the log, because the destructor goes back to it through
  // db_.
  explicit EventLog(clsVersionDB& db) : db_(db) {
    changedId_ = db.DatabaseChanged.Add([this] { ++changed; });
    deleteId_ =
        db.OnFirmwareDelete.Add([this](const FirmVersionPtr& v) { deleted.push_back(v.get()); });
  }
  // Both callbacks capture this, so they have to be unregistered before the log goes away; a later
  // event would otherwise write into a destroyed object.
  ~EventLog() {
    db_.DatabaseChanged.Remove(changedId_);
    db_.OnFirmwareDelete.Remove(deleteId_);
  }
  int changed = 0;
  // Kept in the order the events arrive. The raw pointers don't keep a record alive, so compare
  // them but don't dereference them.
  std::vector<const clsFirmVersion*> deleted;

 private:
  clsVersionDB& db_;
  int changedId_ = 0;
  int deleteId_ = 0;
};

// Gives each test a fresh root folder and database. root_ is declared before db_, so the database
// is destroyed first, while its folder still exists.
class VersionDBTest : public ::testing::Test {
 protected:
  // The path decides where the version lies and the text decides what its setup data claims.
  // Nothing here checks that they agree, which lets a test put image 13 into a folder called "12
  // Beta".
  void version(const std::string& relative, const SetupText& text) {
    test::WriteVersionFolder(root_.str() + "/" + relative, text);
  }
  // Creates missing parents as well but writes no setup.dat, so a folder made this way is not a
  // version to the database.
  void folder(const std::string& relative) { fs::create_directories(root_.path() / relative); }
  void load() {
    std::string message;
    // A failed ASSERT returns from this helper, not from the calling test, which carries on with
    // whatever tree it has.
    ASSERT_TRUE(db_.A_LoadDatabase(root_.str(), message)) << message;
    EXPECT_EQ(message, "");
  }
  std::vector<std::string> versionNames(int32_t device, int32_t id) const {
    std::vector<std::string> names;
    // Walking from 1 to the count in index order means that a comparison with the result checks
    // the order as well as the names.
    for (int32_t v = 1; v <= db_.prop_NumDeviceVersions(device, id); ++v) {
      names.push_back(db_.prop_DeviceVersionName(device, id, v));
    }
    return names;
  }

  test::TempDir root_;
  clsVersionDB db_;
};

// The folders mix good versions, misplaced ones and ones that must not be listed. A branch with no
// version left in it disappears: 0002 holds just a folder without setup.dat, and the same goes for
// the whole of QV-4480. Folders whose names don't fit, such as "notes", "0001.old", "QV 3310" and
// "Misc", are left out even with valid setup data inside.
TEST_F(VersionDBTest, LayoutRulesMarksAndPruning) {
  const auto v3310 = [](const std::string& id, int image) {
    return SetupText::For("QV-3310", id, image);
  };
  version("qv-3310/0001/12", v3310("0001", 12));
  version("qv-3310/0001/12 Beta", v3310("0001", 13));
  folder("qv-3310/0001/7");
  folder("qv-3310/0001/notes");
  version("qv-3310/0001.old/12", v3310("0001.old", 12));
  folder("qv-3310/0002/7");
  version("qv-3310/0003/14", SetupText::For("QV-4480", "0003", 14));
  version("qv-3310/0004/15", v3310("0001", 15));
  version("QV 3310/0001/12", v3310("0001", 12));
  version("Misc/0001/12", v3310("0001", 12));
  folder("QV-4480/0009/3");
  version("QV-3360/0005/1", SetupText::For("QV-3360", "0005", 1).without("FILES"));
  test::AppendToFile(root_.str() + "/readme.txt", "ignored");
  load();

  // Two of the five device folders remain. Upper case sorts before lower case, so QV-3360 (type 3)
  // comes first and qv-3310 (type 1) second, although 3310 is the smaller number.
  ASSERT_EQ(db_.prop_NumDeviceFolders(), 2);
  EXPECT_EQ(db_.prop_DeviceFolderType(1), 3);
  EXPECT_EQ(db_.prop_DeviceFolderType(2), 1);
  ASSERT_EQ(db_.prop_NumDeviceIDs(2), 3);
  EXPECT_EQ(db_.prop_DeviceIDCode(2, 1), "0001");
  EXPECT_EQ(db_.prop_DeviceIDCode(2, 2), "0003");
  EXPECT_EQ(db_.prop_DeviceIDCode(2, 3), "0004");
  // A version name is the image number, a space and the release type, so a version without a
  // release type ends in a space.
  EXPECT_EQ(versionNames(2, 1), (std::vector<std::string>{"12 ", "12 Beta"}));
  EXPECT_EQ(db_.prop_DeviceIDName(2, 1), "Standard unit");
  // The setup data here lacks its FILES section, and the name shown is built from the ID code
  // instead.
  EXPECT_EQ(db_.prop_DeviceIDName(1, 1), "IDCode 0005");

  // Misplaced or incomplete versions stay in the tree with a message saying what is wrong. For
  // example, 0004/15 claims ID 0001 and so is reported as being in the wrong device ID folder.
  const struct {
    int32_t device, id, version;
    bool healthy;
    std::string message;
  } expected[] = {
      {2, 1, 1, true, ""},
      {2, 1, 2, false, "This version is in the wrong version folder"},
      {2, 2, 1, false, "This firmware version is in the wrong device folder"},
      {2, 3, 1, false, "This version is in the wrong device ID folder"},
      {1, 1, 1, false, "Error reading setup.dat file - FILES section is missing"},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.message);
    const FirmVersionPtr v = db_.prop_DeviceVersion(e.device, e.id, e.version);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->prop_IsHealthy(), e.healthy);
    EXPECT_EQ(v->prop_CorruptionMessage(), e.message);
  }
  EXPECT_EQ(db_.prop_DeviceVersion(2, 1, 2)->prop_ReleaseType(), "Beta");
  // Starts at -1 so that the check below also proves that the call wrote to it. The five versions
  // split into one healthy and four marked.
  int32_t unhealthy = -1;
  EXPECT_EQ(db_.A_GetNumHealthyVersions(unhealthy), 1);
  EXPECT_EQ(unhealthy, 4);

  // Marked versions are never found.
  EXPECT_EQ(db_.prop_GetVersionBySearch(1, "0001", 12, "Beta"), nullptr);
  // Neither number finds the misplaced version: not 12 from its folder name, nor 13 from its setup
  // data. The largest image number is therefore 12 as well.
  EXPECT_EQ(db_.prop_GetVersionBySearch(1, "0001", 13, "Beta"), nullptr);
  EXPECT_EQ(db_.A_GetLargestImageNumberBySearch(1, "0001"), 12);
  EXPECT_EQ(db_.A_GetCompatibleVersionsBySearch(1, "0004", false, false).size(), 0u);

  // Indices outside the lists.
  EXPECT_EQ(db_.prop_DeviceFolderType(3), 0);
  EXPECT_EQ(db_.prop_NumDeviceIDs(0), 0);
  EXPECT_EQ(db_.prop_DeviceIDCode(2, 4), "");
  EXPECT_EQ(db_.prop_DeviceIDName(-1, 1), "");
  EXPECT_EQ(db_.prop_NumDeviceVersions(2, 9), 0);
  EXPECT_EQ(db_.prop_DeviceVersionName(2, 1, 3), "");
  EXPECT_EQ(db_.prop_DeviceVersion(2, 1, 0), nullptr);

  // Read without keeping the tree: the same ID folders in the same order, with the same
  // records, names and health.
  std::vector<std::string> kept, read;
  for (int32_t d = 1; d <= db_.prop_NumDeviceFolders(); ++d) {
    for (int32_t i = 1; i <= db_.prop_NumDeviceIDs(d); ++i) {
      std::string line = std::to_string(db_.prop_DeviceFolderType(d)) + " " +
                         db_.prop_DeviceIDCode(d, i) + " " + db_.prop_DeviceIDName(d, i) + ":";
      for (const std::string& name : versionNames(d, i)) line += " " + name;
      kept.push_back(line);
    }
  }
  int32_t readHealthy = 0;
  std::string message;
  ASSERT_TRUE(clsVersionDB::A_ReadDatabase(
      root_.str(), message,
      [&](const clsVersionDB::DeviceFolderEntry& device, clsVersionDB::IDEntry& id) {
        // The visitor gets one ID folder at a time, and the device entry passed with it doesn't
        // collect them.
        EXPECT_TRUE(device.ids.empty());
        std::string line =
            std::to_string(device.deviceType) + " " + id.idCode + " " + id.idDisplayName + ":";
        for (const auto& entry : id.versions) {
          line += " " + clsVersionDB::VersionName(entry);
          readHealthy += clsVersionDB::IsHealthy(entry);
        }
        read.push_back(line);
      }))
      << message;
  EXPECT_EQ(read, kept);
  EXPECT_EQ(readHealthy, 1);
}

// A link to a folder counts as a version under the link's own name, so "12" is listed although its
// target is called v12. A link to a file (13) and one to nothing (14) are left out.
TEST_F(VersionDBTest, LinkedFoldersCountAsWhatTheyLeadTo) {
  const test::TempDir elsewhere;
  test::WriteVersionFolder(elsewhere.str() + "/v12", SetupText::For("QV-3310", "0001", 12));
  test::AppendToFile(elsewhere.str() + "/file", "x");
  version("QV-3310/0001/10", SetupText::For("QV-3310", "0001", 10));
  const fs::path id = root_.path() / "QV-3310/0001";
  fs::create_directory_symlink(elsewhere.path() / "v12", id / "12");
  fs::create_symlink(elsewhere.path() / "file", id / "13");
  fs::create_symlink(elsewhere.path() / "gone", id / "14");
  load();
  EXPECT_EQ(versionNames(1, 1), (std::vector<std::string>{"10 ", "12 "}));
}

TEST_F(VersionDBTest, SearchScopeIsTheFirstDeviceFolderAndTheExactIDCode) {
  // QV-3310 and qv-3310 differ only in letter case, so the test needs a file system that keeps
  // them apart. The upper-case one sorts first and is the one searched; the tree order is QV-3310,
  // QV-4480, qv-3310.
  version("QV-3310/0001/12", SetupText::For("QV-3310", "0001", 12));
  version("QV-3310/ab01/3", SetupText::For("QV-3310", "ab01", 3));
  version("qv-3310/0001/20", SetupText::For("QV-3310", "0001", 20));
  version("qv-3310/0002/5", SetupText::For("QV-3310", "0002", 5));
  version("QV-4480/0001/30", SetupText::For("QV-4480", "0001", 30));
  load();
  ASSERT_EQ(db_.prop_NumDeviceFolders(), 3);

  const struct {
    int32_t type;
    const char* id;
    int32_t largest;
  } cases[] = {
      {1, "0001", 12},                   // the second QV-3310 folder is never searched
      {1, "0002", -1},                   // not even when the first has no such ID
      {1, "ab01", 3},  {1, "AB01", -1},  // ID codes are exact
      {2, "0001", 30}, {3, "0001", -1},
  };
  // A largest image of -1 means that nothing was found, and the compatible list must then be
  // empty. Otherwise each ID searched has exactly one version.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + c.id);
    EXPECT_EQ(db_.A_GetLargestImageNumberBySearch(c.type, c.id), c.largest);
    EXPECT_EQ(db_.A_GetCompatibleVersionsBySearch(c.type, c.id, false, true).size(),
              c.largest < 0 ? 0u : 1u);
  }
  const FirmVersionPtr found = db_.prop_GetVersionBySearch(1, "0001", 12, "");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found, db_.prop_DeviceVersion(1, 1, 1));
  EXPECT_EQ(db_.prop_GetVersionBySearch(1, "0001", 20, ""), nullptr);
  EXPECT_EQ(db_.prop_GetVersionBySearch(2, "0001", 30, ""), db_.prop_DeviceVersion(2, 1, 1));
}

// The third argument limits the result to healthy versions and the fourth sorts it. Sorting goes
// by image number downwards, and for equal numbers the version without a release type comes first.
TEST_F(VersionDBTest, CompatibleVersionsSortNewestFirstProductionBeforeInterim) {
  const auto v = [](int image) { return SetupText::For("QV-3310", "0001", image); };
  version("QV-3310/0001/12", v(12));
  version("QV-3310/0001/12 Beta", v(12));
  version("QV-3310/0001/14 Beta", v(14));
  version("QV-3310/0001/16", v(16));
  version("QV-3310/0001/9", v(9));
  version("QV-3310/0001/9 Alpha", v(9));
  // Losing a listed file makes image 16 unhealthy, but it still lies in the right folder. Unlike a
  // misplaced version, it can therefore still be found.
  fs::remove(root_.path() / "QV-3310/0001/16/main.x");
  load();

  auto names = [](const std::vector<FirmVersionPtr>& list) {
    std::vector<std::string> out;
    for (const auto& r : list)
      out.push_back(std::to_string(r->prop_ImageNumber()) + " " + r->prop_ReleaseType());
    return out;
  };
  using Names = std::vector<std::string>;
  // Unsorted results keep the tree's order, which compares names as text: "9" comes after "16".
  EXPECT_EQ(names(db_.A_GetCompatibleVersionsBySearch(1, "0001", false, false)),
            (Names{"12 ", "12 Beta", "14 Beta", "16 ", "9 ", "9 Alpha"}));
  EXPECT_EQ(names(db_.A_GetCompatibleVersionsBySearch(1, "0001", false, true)),
            (Names{"16 ", "14 Beta", "12 ", "12 Beta", "9 ", "9 Alpha"}));
  EXPECT_EQ(names(db_.A_GetCompatibleVersionsBySearch(1, "0001", true, true)),
            (Names{"14 Beta", "12 ", "12 Beta", "9 ", "9 Alpha"}));
  // Health is not a search criterion of the other two searches.
  EXPECT_EQ(db_.A_GetLargestImageNumberBySearch(1, "0001"), 16);
  // Release types match whatever their letter case, whereas ID codes must match exactly.
  EXPECT_NE(db_.prop_GetVersionBySearch(1, "0001", 12, "BETA"), nullptr);
}

TEST_F(VersionDBTest, DeleteAndClearRaiseEventsForTheRightRecords) {
  const auto v = [](const std::string& id, int image) {
    return SetupText::For("QV-3310", id, image);
  };
  version("QV-3310/0001/10", v("0001", 10));
  version("QV-3310/0001/11", v("0001", 11));
  version("QV-3310/0002/20", v("0002", 20));
  test::AppendToFile(root_.str() + "/QV-3310/0002/20/.hidden", "stays");
  load();
  EventLog log(db_);
  // Holding the records keeps them alive after deletion, so their addresses can't be reused and
  // the pointer comparisons stay meaningful.
  const FirmVersionPtr v10 = db_.prop_DeviceVersion(1, 1, 1);
  const FirmVersionPtr v11 = db_.prop_DeviceVersion(1, 1, 2);
  const FirmVersionPtr v20 = db_.prop_DeviceVersion(1, 2, 1);

  // ID 0001 has two versions and there is one device folder, so both calls point outside the tree
  // and must change nothing.
  db_.A_DeleteFirmware(1, 1, 3);
  db_.A_DeleteFirmware(2, 1, 1);
  EXPECT_EQ(log.changed, 0);

  db_.A_DeleteFirmware(1, 1, 1);
  EXPECT_EQ(log.deleted, (std::vector<const clsFirmVersion*>{v10.get()}));
  EXPECT_EQ(log.changed, 1);
  EXPECT_FALSE(fs::exists(root_.path() / "QV-3310/0001/10"));
  ASSERT_EQ(db_.prop_NumDeviceVersions(1, 1), 1);
  // Deleting closes the gap: the record that was at index 2 moves to index 1. Indices read before
  // a deletion can't be used after it.
  EXPECT_EQ(db_.prop_DeviceVersion(1, 1, 1), v11);

  // The unlisted .hidden file survives and keeps its folder on disk, while setup.dat goes and the
  // record leaves the tree.
  db_.A_DeleteFirmware(1, 2, 1);
  EXPECT_TRUE(fs::exists(root_.path() / "QV-3310/0002/20/.hidden"));
  EXPECT_FALSE(fs::exists(root_.path() / "QV-3310/0002/20/setup.dat"));
  EXPECT_EQ(db_.prop_NumDeviceIDs(1), 2);  // the emptied ID stays until the next load
  EXPECT_EQ(db_.prop_NumDeviceVersions(1, 2), 0);

  log.deleted.clear();
  log.changed = 0;
  db_.A_ClearDatabase();
  // Versions 10 and 20 left the tree earlier, so clearing reports just 11. It raises one change
  // event.
  EXPECT_EQ(log.deleted, (std::vector<const clsFirmVersion*>{v11.get()}));
  EXPECT_EQ(log.changed, 1);
  EXPECT_EQ(db_.prop_NumDeviceFolders(), 0);
  (void)v20;
}

// The delete event reports a record leaving the tree, not files leaving the disk: after the reload
// has raised it for both records, a second database still loads both folders.
TEST_F(VersionDBTest, ReloadAndDestructionReleaseEveryRecord) {
  version("QV-3310/0001/10", SetupText::For("QV-3310", "0001", 10));
  version("QV-4480/0001/11", SetupText::For("QV-4480", "0001", 11));
  load();
  std::vector<const clsFirmVersion*> old = {db_.prop_DeviceVersion(1, 1, 1).get(),
                                            db_.prop_DeviceVersion(2, 1, 1).get()};
  {
    EventLog log(db_);
    load();
    EXPECT_EQ(log.deleted, old);
    EXPECT_EQ(log.changed, 2);  // the clear and the load
  }
  std::vector<const clsFirmVersion*> released;
  {
    auto db = std::make_unique<clsVersionDB>();
    std::string message;
    ASSERT_TRUE(db->A_LoadDatabase(root_.str(), message));
    // An EventLog would not work here: declared after the database, it would unsubscribe before
    // the database is destroyed and miss these events. The list lives outside the block so that it
    // is still there when they arrive.
    db->OnFirmwareDelete.Add([&](const FirmVersionPtr& v) { released.push_back(v.get()); });
    old = {db->prop_DeviceVersion(1, 1, 1).get(), db->prop_DeviceVersion(2, 1, 1).get()};
  }
  EXPECT_EQ(released, old);
}

// The path is checked before the current tree is touched, so a bad path costs nothing: same root,
// same record, no events.
TEST_F(VersionDBTest, FailedLoadKeepsTheOldTreeAndRoot) {
  version("QV-3310/0001/10", SetupText::For("QV-3310", "0001", 10));
  load();
  const FirmVersionPtr before = db_.prop_DeviceVersion(1, 1, 1);
  EventLog log(db_);
  const std::string file = root_.str() + "/afile";
  test::AppendToFile(file, "x");
  const struct {
    std::string path, message;
  } cases[] = {
      {file, "Root path " + file + " is not a directory"},
      {root_.str() + "/missing", "Root path " + root_.str() + "/missing doesn't exist"},
  };
  for (const auto& c : cases) {
    std::string message;
    EXPECT_FALSE(db_.A_LoadDatabase(c.path, message));
    EXPECT_EQ(message, c.message);
    // Without this, text left by the first call could pass for the message of the second.
    message.clear();
    EXPECT_FALSE(clsVersionDB::A_ReadDatabase(
        c.path, message, [](const auto&, auto&) { ADD_FAILURE() << "a folder visited"; }));
    EXPECT_EQ(message, c.message);
  }
  EXPECT_EQ(db_.propRootPath(), root_.str());
  // Pointer equality shows that the record was kept, not read again into an equal one.
  EXPECT_EQ(db_.prop_DeviceVersion(1, 1, 1), before);
  EXPECT_EQ(log.changed, 0);
  EXPECT_TRUE(log.deleted.empty());
}

// Everything a load leaves that can be looked at, one line per ID folder and per version.
std::vector<std::string> Describe(const clsVersionDB& db) {
  std::vector<std::string> lines;
  int32_t unhealthy = 0;
  const int32_t healthy = db.A_GetNumHealthyVersions(unhealthy);
  lines.push_back(std::to_string(healthy) + " healthy, " + std::to_string(unhealthy) + " not");
  for (int32_t d = 1; d <= db.prop_NumDeviceFolders(); ++d) {
    for (int32_t i = 1; i <= db.prop_NumDeviceIDs(d); ++i) {
      lines.push_back(std::to_string(db.prop_DeviceFolderType(d)) + " " +
                      db.prop_DeviceIDCode(d, i) + " " + db.prop_DeviceIDName(d, i));
      for (int32_t v = 1; v <= db.prop_NumDeviceVersions(d, i); ++v) {
        const FirmVersionPtr r = db.prop_DeviceVersion(d, i, v);
        std::string line = "  " + db.prop_DeviceVersionName(d, i, v) + " | " + r->prop_Path() +
                           " | " + std::to_string(r->prop_DeviceType()) + " " + r->prop_IDCode() +
                           " " + r->prop_IDDisplayName() + " " +
                           std::to_string(r->prop_ImageNumber()) + " " +
                           r->prop_VersionDisplayName() + " " + r->prop_ReleaseType() + " | " +
                           (r->prop_IsHealthy() ? "healthy" : r->prop_CorruptionMessage()) + " | " +
                           r->prop_Notes();
        // File details go into the line too, so a size, date or corruption text that ends up with
        // the wrong record shows as a difference. Dates are written as raw tick counts, which is
        // enough for comparing.
        for (int32_t f = 1; f <= r->prop_NumSetupFiles(); ++f) {
          int32_t size = 0;
          clsFirmVersion::FileTime date{};
          std::string corruption;
          const std::string name = r->A_GetSetupFileInfo(f, size, date);
          const bool corrupt = r->A_IsSetupFileCorrupt(f, corruption);
          line += " | " + name + " " + std::to_string(size) + " " +
                  std::to_string(date.time_since_epoch().count()) + " " +
                  (corrupt ? corruption : "ok");
        }
        lines.push_back(line);
      }
    }
  }
  return lines;
}

// Version folders are read on several threads; whatever the number, the tree, its order and
// every record end as one thread leaves them.
TEST_F(VersionDBTest, LoadOnSeveralThreadsEndsAsOnOne) {
  // Each remainder occurs five times in 1 to 30, so every kind of folder is spread across the load
  // instead of sitting in one block.
  for (int image = 1; image <= 30; ++image) {
    const std::string folder = "QV-3310/0001/" + std::to_string(image);
    const std::string path = root_.str() + "/" + folder;
    switch (image % 6) {
      case 0:
        version(folder, SetupText::For("QV-3310", "0001", image));
        break;
      case 1:  // a listed file missing
        version(folder, SetupText::For("QV-3310", "0001", image));
        fs::remove(path + "/main.x");
        break;
      case 2:  // a listed file of another length
        version(folder, SetupText::For("QV-3310", "0001", image));
        test::AppendToFile(path + "/boot.x", "x");
        break;
      case 3:  // names in another letter case on disk
        version(folder, SetupText::For("QV-3310", "0001", image));
        fs::rename(path + "/setup.dat", path + "/Setup.DAT");
        fs::rename(path + "/init.apf", path + "/INIT.APF");
        break;
      case 4:  // in another image's folder
        version(folder, SetupText::For("QV-3310", "0001", image + 100));
        break;
      case 5:  // an incomplete description
        version(folder, SetupText::For("QV-3310", "0001", image).without("BOOT"));
        break;
    }
  }
  folder("QV-3310/0001/40");  // no setup.dat: left out
  folder("QV-3310/0002/3");   // and with it the ID folder
  version("QV-3310/0003/5 Beta", SetupText::For("QV-3310", "0003", 5));
  version("QV-4480/0001/7", SetupText::For("QV-3310", "0001", 7));
  version("QV-4480/0004/8", SetupText::For("QV-4480", "0001", 8));
  version("QV-3360/0005/2", SetupText::For("QV-3360", "0005", 2).device("IDName", ""));
  folder("QV-3360/0006/1");

  db_.prop_LoadThreads(1);
  load();
  const std::vector<std::string> one = Describe(db_);
  // Remainders 0 and 3 give ten healthy versions and "5 Beta" the eleventh. The other twenty
  // images and the last three versions written make 23. Fixing these numbers also keeps the
  // comparisons below from passing on an empty tree.
  ASSERT_EQ(one.front(), "11 healthy, 23 not");
  // 64 is more than the number of version folders here, and 0 must be accepted as well.
  for (const unsigned threads : {2u, 3u, 8u, 64u, 0u}) {
    SCOPED_TRACE(threads);
    db_.prop_LoadThreads(threads);
    load();
    EXPECT_EQ(Describe(db_), one);
  }
}

// Construction sets the root but lists no folders; the tree is filled by a load.
TEST(VersionDB, DefaultRootIsThePerUserVersionsFolder) {
  const clsVersionDB db;
  EXPECT_EQ(db.propRootPath(), GetAppFolder(AppFolderVersions));
  EXPECT_EQ(db.prop_NumDeviceFolders(), 0);
}

}  // namespace
}  // namespace qv
