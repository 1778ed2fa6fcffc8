// The database manager window over a small database.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>

#include "app_state.h"
#include "archive.h"
#include "db_manager_model.h"
#include "frm_version_builder.h"
#include "frm_version_db_mngr.h"
#include "minisign_tool.h"
#include "setup_dat.h"
#include "temp_dir.h"
#include "tool_images.h"
#include "version_db.h"
#include "version_package.h"

namespace fs = std::filesystem;

namespace qv::test {
namespace {

// Takes the window's events and only records them. A redirect request therefore leaves the linked
// database as it was, and tests compare the recorded paths.
class RecordedEvents final : public DBManagerEvents {
 public:
  void HelpClick() override { ++helpClicks; }
  void RedirectRequest(const std::string& rootPath) override { redirects.push_back(rootPath); }
  int helpClicks = 0;
  std::vector<std::string> redirects;
};

// Writes a version folder whose setup files are exactly files (name, content).
void WriteVersion(const std::string& folder, int32_t image,
                  const std::vector<std::pair<std::string, std::string>>& files,
                  const std::string& notes = "") {
  fs::create_directories(folder);
  clsSetupDat1 setup;
  std::string error;
  setup.ASetDeviceSectionInfo(1, "0001", "Hardware Rev 2.00", image, "1.02A", error);
  for (const auto& [name, content] : files) {
    // The temporary stream closes at the end of the statement, so the content is on disk before
    // anything reads the folder.
    std::ofstream(folder + "/" + name, std::ios::binary) << content;
    // The recorded size must match the file written above, or the version would load as unhealthy;
    // one test breaks that match on purpose.
    setup.AAddSetupFile(name, static_cast<int32_t>(content.size()), error);
  }
  // files must hold at least one entry, because the first is both the boot file and application 0.
  setup.A_SetBootFile(files[0].first, error);
  setup.A_AddAppFile(0, "Main", files[0].first, error);
  setup.Notes(notes);
  ASSERT_TRUE(setup.AWriteFile(folder + "/setup.dat", error)) << error;
}

// An archive of a version of image number image, named as an import wants it, in folder.
std::string WriteArchive(const std::string& folder, int32_t image) {
  // Image 20 gives the folder QV-3310_0001_20 and, beside it, QV-3310_0001_20.zip.
  const std::string name = "QV-3310_0001_" + std::to_string(image);
  const std::string version = folder + "/" + name;
  WriteVersion(version, image, {{"boot.x", "boot"}});
  const std::string archive = version + ".zip";
  std::string error;
  // The files to pack are passed as one text, a path per line. EXPECT is used because ASSERT can't
  // stand in a function that returns a value.
  EXPECT_TRUE(
      A_CreateArchive(archive, version + "/setup.dat\r\n" + version + "/boot.x", error, false))
      << error;
  return archive;
}

// Each test starts with a database of two versions of one ID: release 12, a full production with
// three files, and release 14 Beta with one. Open makes windows that follow db_; the prompts are
// scripted and the clock is virtual, so neither boxes nor waits hold a test up.
class ManagerWindow : public AppFoldersTest {
 protected:
  void SetUp() override {
    AppFoldersTest::SetUp();
    // Tests change the authoring mode and the public key in this shared state, so a copy is kept
    // for TearDown to put back.
    savedState_ = TheAppState();
    root_ = temp_.str() + "/db";
    WriteVersion(root_ + "/QV-3310/0001/12", 12,
                 {{"boot.x", "boot"}, {"final.apf", "script"}, {"data.bin", "data"}},
                 "First production");
    WriteVersion(root_ + "/QV-3310/0001/14 Beta", 14, {{"boot.x", "boot"}});
    Load();
  }
  void TearDown() override {
    // The handlers hold raw window pointers, so they must go before the windows do; a later
    // database change would otherwise call into a destroyed window.
    for (int id : relinks_) db_.DatabaseChanged.Remove(id);
    windows_.clear();
    TheAppState() = savedState_;
    AppFoldersTest::TearDown();
  }
  // Tests call this again after changing files on disk. Each load sends DatabaseChanged, which
  // relinks the windows opened so far.
  void Load() {
    std::string error;
    ASSERT_TRUE(db_.A_LoadDatabase(root_, error)) << error;
  }
  // A window linked to the database, relinked whenever the database changes, as the controller
  // does.
  frmVersionDBMngr* Open() {
    windows_.push_back(std::make_unique<frmVersionDBMngr>(events_, prompts_, clock_));
    // The raw pointer stays good as windows_ grows, since the vector moves the owning pointers and
    // not the windows.
    frmVersionDBMngr* window = windows_.back().get();
    window->A_LinkToDataBase(&db_);
    relinks_.push_back(db_.DatabaseChanged.Add([this, window] { window->A_LinkToDataBase(&db_); }));
    return window;
  }
  // The path gives a child index per level: {0, 0, 1} is the first model, its first ID and that
  // ID's second version, release 12. The top level may give null, and the walk then stops and
  // returns it.
  QTreeWidgetItem* Node(frmVersionDBMngr& w, std::vector<int> path) {
    QTreeWidgetItem* item = w.tree()->topLevelItem(path[0]);
    for (size_t i = 1; i < path.size() && item; ++i) item = item->child(path[i]);
    return item;
  }
  std::string Image(const QTreeWidgetItem* item) {
    return item->data(0, frmVersionDBMngr::kImageKeyRole).toString().toStdString();
  }
  QString Value(frmVersionDBMngr& w, int row) {
    return w.detailsPane()->findChild<QLabel*>(QString("lbl_Value%1").arg(row))->text();
  }
  // The pane sits in a scroll area, whose viewport is the pane's parent, so the scroll area itself
  // is two parents up. Its visibility is asked relative to the window, which may be hidden.
  bool DetailsShown(frmVersionDBMngr& w) {
    return w.detailsPane()->parentWidget()->parentWidget()->isVisibleTo(&w);
  }
  bool DeleteEnabled(frmVersionDBMngr& w) {
    // The action's state is settled when the menu is about to open, so that signal is sent before
    // asking.
    emit w.versionMenu()->aboutToShow();
    return w.deleteAction()->isEnabled();
  }

  AppState savedState_;
  std::string root_;
  clsVersionDB db_;
  RecordedEvents events_;
  ScriptedPrompts prompts_;
  VirtualClock clock_;
  std::vector<std::unique_ptr<frmVersionDBMngr>> windows_;
  std::vector<int> relinks_;
};

TEST_F(ManagerWindow, TreeOfModelsIDsAndVersions) {
  auto w = Open();
  EXPECT_EQ(w->windowTitle().toStdString(), "Firmware Database Manager  (" + root_ + ")");
  ASSERT_EQ(w->tree()->topLevelItemCount(), 1);
  QTreeWidgetItem* model = Node(*w, {0});
  EXPECT_EQ(model->text(0), "QV-3310");
  EXPECT_EQ(Image(model), "FolderOpen");
  EXPECT_TRUE(model->font(0).bold() && model->isExpanded());
  QTreeWidgetItem* id = Node(*w, {0, 0});
  EXPECT_EQ(id->text(0), "Hardware Rev 2.00");
  EXPECT_EQ(Image(id), "FolderItem");
  EXPECT_TRUE(id->isExpanded());
  ASSERT_EQ(id->childCount(), 2);
  // Higher releases come first, so 14 Beta is child 0 and 12 is child 1. An empty release type
  // leaves two spaces before the bracket.
  EXPECT_EQ(id->child(0)->text(0), "Release 14 Beta (1.02A)");
  EXPECT_EQ(Image(id->child(0)), "VersionX");
  EXPECT_EQ(id->child(1)->text(0), "Release 12  (1.02A)");
  EXPECT_EQ(Image(id->child(1)), "Version");
  // Only version nodes carry a folder path in the tag; on model and ID nodes it is empty.
  EXPECT_EQ(id->child(1)->data(0, frmVersionDBMngr::kTagRole).toString().toStdString(),
            root_ + "/QV-3310/0001/12");
  EXPECT_TRUE(model->data(0, frmVersionDBMngr::kTagRole).toString().isEmpty());
  EXPECT_TRUE(id->data(0, frmVersionDBMngr::kTagRole).toString().isEmpty());

  clsVersionDB empty;  // nothing loaded: the per-user folder, empty
  w->A_LinkToDataBase(&empty);
  EXPECT_EQ(w->windowTitle().toStdString(),
            "Firmware Database Manager  (" + GetAppFolder(AppFolderVersions) + ")");
  EXPECT_EQ(w->tree()->topLevelItemCount(), 0);
}

// A large database's tree is costly: a hidden window builds it only when first shown, and
// again only after the next link.
TEST_F(ManagerWindow, HiddenWindowBuildsItsTreeWhenShown) {
  auto w = Open();
  // The widget is found by name because tree() would build the pending tree even in a hidden
  // window, as the test above relies on, and so spoil the count of 0.
  const auto* view = w->findChild<QTreeWidget*>("tree_View");
  EXPECT_EQ(view->topLevelItemCount(), 0);
  w->show();
  EXPECT_EQ(view->topLevelItemCount(), 1);
  ASSERT_EQ(Node(*w, {0, 0})->childCount(), 2);

  // Linked again while shown: rebuilt at once.
  WriteVersion(root_ + "/QV-3310/0001/15", 15, {{"boot.x", "boot"}});
  Load();
  EXPECT_EQ(view->topLevelItem(0)->child(0)->childCount(), 3);
  w->hide();
  std::filesystem::remove_all(root_ + "/QV-3310/0001/15");
  Load();
  // A link made while hidden empties the old tree at once, so the removed release 15 can't linger
  // in it.
  EXPECT_EQ(view->topLevelItemCount(), 0);
  w->show();
  EXPECT_EQ(view->topLevelItem(0)->child(0)->childCount(), 2);
}

TEST_F(ManagerWindow, DetailsOfTheSelectedVersion) {
  auto w = Open();
  EXPECT_FALSE(DetailsShown(*w));
  w->tree()->setCurrentItem(Node(*w, {0, 0, 1}));
  ASSERT_TRUE(DetailsShown(*w));
  // The values stand in row order, matching lbl_Value0 to lbl_Value6. Release 12 has no release
  // type, which is shown as Full Production.
  const QStringList values = {"QV-3310",         "Hardware Rev 2.00 (ID=0001)",
                              "1.02A",           "Full Production",
                              "Healthy",         QString::fromStdString(root_ + "/QV-3310/0001/12"),
                              "First production"};
  for (int i = 0; i < values.size(); ++i) {
    EXPECT_EQ(Value(*w, i), values[i]);
    EXPECT_EQ(w->detailsPane()->findChild<QLabel*>(QString("lbl_Value%1").arg(i))->toolTip(),
              values[i]);
  }
  EXPECT_EQ(w->detailsPane()->findChild<QLabel*>("lbl_ProductTitle")->text(),
            "QV-3310 Telephone Line Monitor Firmware");
  // Setup files in the order setup.dat lists them after reading: .x, .apf, the rest.
  const QStringList icons = {"XFile", "Script", "File"};
  for (int i = 0; i < icons.size(); ++i) {
    auto* icon = w->detailsPane()->findChild<QLabel*>(QString("img_File%1").arg(i));
    EXPECT_EQ(icon->property("imageKey").toString(), icons[i]);
  }

  // Selecting an ID node empties and hides the pane.
  w->tree()->setCurrentItem(Node(*w, {0, 0}));
  EXPECT_FALSE(DetailsShown(*w));
  // The labels must be gone from the pane, not merely hidden, or a later lookup by name could find
  // an old one.
  EXPECT_EQ(w->detailsPane()->findChild<QLabel*>("lbl_Value0"), nullptr);
}

// With nothing selected the details heading stays level with the tree's, over a line saying
// what to do.
TEST_F(ManagerWindow, NothingSelectedKeepsTheHeadingAtTheTop) {
  auto w = Open();
  w->show();
  // Layout positions are settled only once the window is on screen, so they are measured after it
  // is exposed.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  // Where a heading stands in the window (its text is centred in this rectangle).
  auto place = [&](const QString& text) {
    for (auto* label : w->findChildren<QLabel*>()) {
      if (label->text() == text && label->isVisible()) {
        return QRect(label->mapTo(w, QPoint()), label->size());
      }
    }
    // No visible label with that text gives a null rectangle, which isValid rejects below; without
    // that check, two missing headings would compare as equal.
    return QRect();
  };
  const QRect tree = place("Version Database");
  const QRect details = place("Firmware Details");
  EXPECT_TRUE(tree.isValid());
  EXPECT_EQ(details.top(), tree.top());
  EXPECT_EQ(details.height(), tree.height());
  auto* hint = w->findChild<QLabel*>("lbl_NoSelection");
  ASSERT_NE(hint, nullptr);
  EXPECT_TRUE(hint->isVisible());
  w->tree()->setCurrentItem(Node(*w, {0, 0, 1}));
  EXPECT_FALSE(hint->isVisible());
}

TEST_F(ManagerWindow, AnUnhealthyVersionShowsWhyInRed) {
  // setup.dat still records 4 bytes for data.bin, while the file now holds 5. The reload is what
  // notices the difference.
  std::ofstream(root_ + "/QV-3310/0001/12/data.bin", std::ios::trunc) << "short";
  Load();
  auto w = Open();
  QTreeWidgetItem* node = Node(*w, {0, 0, 1});
  EXPECT_EQ(Image(node), "Warning");
  w->tree()->setCurrentItem(node);
  const auto version = FindVersionByPath(db_, root_ + "/QV-3310/0001/12");
  ASSERT_TRUE(version && !version->prop_IsHealthy());
  auto* health = w->detailsPane()->findChild<QLabel*>("lbl_Value4");
  EXPECT_EQ(health->text().toStdString(), version->prop_CorruptionMessage());
  EXPECT_TRUE(health->styleSheet().contains("rgb(255, 0, 0)"));
  auto* icon = w->detailsPane()->findChild<QLabel*>("img_File2");
  auto* name = w->detailsPane()->findChild<QLabel*>("lbl_File2");
  std::string reason;
  // The pane numbers its files from 0 and this call from 1, so data.bin is img_File2 there and 3
  // here.
  version->A_IsSetupFileCorrupt(3, reason);
  EXPECT_EQ(icon->property("imageKey").toString(), "Warning");
  EXPECT_EQ(icon->toolTip().toStdString(), reason);
  EXPECT_EQ(name->text().toStdString(), "data.bin (" + reason + ")");
  EXPECT_TRUE(name->styleSheet().contains("rgb(255, 0, 0)"));
}

TEST_F(ManagerWindow, DeleteNeedsAVersionAndAYes) {
  auto w = Open();
  EXPECT_FALSE(DeleteEnabled(*w));
  w->tree()->setCurrentItem(Node(*w, {0, 0}));
  EXPECT_FALSE(DeleteEnabled(*w));
  w->tree()->setCurrentItem(Node(*w, {0, 0, 0}));
  ASSERT_TRUE(DeleteEnabled(*w));

  // Only the first trigger gets this No. The second finds the queue empty and falls back on the
  // default answer, which is Yes, as the vanished folder shows.
  prompts_.queue(MsgAnswer::No);
  w->deleteAction()->trigger();
  EXPECT_TRUE(fs::exists(root_ + "/QV-3310/0001/14 Beta"));
  w->deleteAction()->trigger();
  ASSERT_EQ(prompts_.boxes().size(), 2u);
  EXPECT_EQ(prompts_.boxes()[1].text,
            "Are you sure you want to permanently delete Release 14 Beta (1.02A) ?");
  EXPECT_EQ(prompts_.boxes()[1].title, "Confirm Firmware Delete");
  EXPECT_EQ(prompts_.boxes()[1].buttons, MsgButtons::YesNo);
  EXPECT_FALSE(fs::exists(root_ + "/QV-3310/0001/14 Beta"));
  EXPECT_EQ(Node(*w, {0, 0})->childCount(), 1);  // rebuilt on the database's news
}

TEST_F(ManagerWindow, ImportTellsHowItWent) {
  auto w = Open();
  std::vector<std::string> chosen = {WriteArchive(temp_.str(), 20),
                                     temp_.str() + "/nothing_here.zip"};
  w->chooseArchive = [&]() -> std::optional<std::string> {
    // Each trigger takes the next path from the front: first the good archive, then one that
    // doesn't exist.
    std::string next = chosen.front();
    chosen.erase(chosen.begin());
    return next;
  };
  QAction* import = w->menuBar()->actions()[0]->menu()->actions()[0];
  ASSERT_EQ(import->text(), "Import Firmware from Archive");
  const uint64_t before = clock_.elapsedTotal();
  import->trigger();
  // The import lets 2000 pass on the virtual clock, so the test itself doesn't wait.
  EXPECT_EQ(clock_.elapsedTotal() - before, 2000u);
  ASSERT_EQ(prompts_.boxes().size(), 1u);
  EXPECT_EQ(prompts_.boxes()[0].text, "Version Imported Successfully!");
  EXPECT_EQ(prompts_.boxes()[0].title, "File Imported");
  EXPECT_EQ(Node(*w, {0, 0, 0})->text(0), "Release 20  (1.02A)");

  import->trigger();
  ASSERT_EQ(prompts_.boxes().size(), 2u);
  // rfind from position 0 tests only the start of the text, as the reason after it may vary.
  EXPECT_EQ(prompts_.boxes()[1].text.rfind("File Import Failed: ", 0), 0u);
  EXPECT_EQ(prompts_.boxes()[1].title, "Import Failed");
  EXPECT_EQ(prompts_.boxes()[1].icon, MsgIcon::Error);

  // No path means the user cancelled, so no box is added to the two already there.
  w->chooseArchive = [] { return std::nullopt; };
  import->trigger();
  EXPECT_EQ(prompts_.boxes().size(), 2u);
}

// With a trusted key set, an archive imports only with a good signature beside it.
TEST_F(ManagerWindow, ImportNeedsASignatureWhenAKeyIsSet) {
  const MinisignKeyPair keys = MakeMinisignKeys(temp_.str(), "quality");
  const MinisignKeyPair other = MakeMinisignKeys(temp_.str(), "other");
  // Only the first pair's public key is set, so a signature made with the other pair is well
  // formed but must still be refused.
  TheAppState().WebUpdatePublicKey = keys.publicKey;
  struct Case {
    int32_t image;
    // Null leaves the archive without a signature file.
    const MinisignKeyPair* signer;
    std::string box;  // the start of the box's text
  };
  const std::vector<Case> cases{
      {20, &keys, "Version Imported Successfully!"},
      {21, &other,
       "File Import Failed: Signature check of QV-3310_0001_21.zip failed: signed "
       "with key "},
      {22, nullptr,
       "File Import Failed: QV-3310_0001_22.zip is not signed: QV-3310_0001_22.zip"
       ".minisig"},
  };
  auto w = Open();
  QAction* import = w->menuBar()->actions()[0]->menu()->actions()[0];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    const std::string archive = WriteArchive(temp_.str(), c.image);
    if (c.signer) {
      ASSERT_TRUE(MinisignSign(*c.signer, {archive}));
    }
    w->chooseArchive = [archive] { return std::optional<std::string>(archive); };
    const size_t before = prompts_.boxes().size();
    import->trigger();
    // Boxes pile up over the cases, so each one is measured against the count before its own
    // import.
    ASSERT_EQ(prompts_.boxes().size(), before + 1);
    EXPECT_TRUE(prompts_.boxes().back().text.starts_with(c.box)) << prompts_.boxes().back().text;
    // The message alone isn't enough: the database must hold the version only when the set key's
    // owner signed it.
    EXPECT_EQ(db_.prop_GetVersionBySearch(1, "0001", c.image, "") != nullptr, c.signer == &keys);
  }
}

// The tree's own drawings, like the artwork, stand on a light tile on a selected row: the style's
// tint alone would sink them into the selection's colour.
TEST(ToolImages, SelectedRowsShowThePictureOnALightTile) {
  for (const char* key :
       {kImageFolderOpen, kImageFolderItem, kImageXFile, kImageScript, kImageFile}) {
    SCOPED_TRACE(key);
    const QIcon icon = ToolImage(key);
    ASSERT_FALSE(icon.isNull());
    const QImage normal = icon.pixmap(QSize(20, 20)).toImage();
    const QImage selected = icon.pixmap(QSize(20, 20), QIcon::Selected).toImage();
    ASSERT_EQ(selected.size(), normal.size());
    // This is the middle of the top edge, where the tile shows beside the picture. It must be
    // opaque and light, on a lightness scale of 0 to 255.
    const QColor corner = selected.pixelColor(selected.width() / 2, 0);
    EXPECT_EQ(corner.alpha(), 255);
    EXPECT_GT(corner.lightness(), 200);
    const QPoint centre(normal.width() / 2, normal.height() / 2);
    // A partly transparent centre would blend with the tile and rightly change colour, so only an
    // opaque one must stay the same.
    if (normal.pixelColor(centre).alpha() == 255) {
      EXPECT_EQ(selected.pixelColor(centre), normal.pixelColor(centre));
    }
  }
}

TEST_F(ManagerWindow, ToolsOnlyInTheAuthoringMode) {
  TheAppState().ATEMode = false;
  EXPECT_FALSE(Open()->toolsMenu()->menuAction()->isVisible());

  // The mode is set before a second window is opened, and the menu is checked in that new window.
  TheAppState().ATEMode = true;
  auto w = Open();
  ASSERT_TRUE(w->toolsMenu()->menuAction()->isVisible());
  const auto tools = w->toolsMenu()->actions();
  ASSERT_EQ(tools.size(), 2);
  EXPECT_EQ(tools[0]->text(), "Create Firmware Distribution");
  EXPECT_EQ(tools[1]->text(), "Redirect Root Path");

  struct Case {
    std::string chosen;
    // The root is the chosen path without its last part, whichever slash is used; a path with no
    // slash is kept whole.
    std::string root;
  } cases[] = {{"/srv/db/filename will be ignored", "/srv/db"},
               {"D:\\db\\filename will be ignored", "D:\\db"},
               {"nofolder", "nofolder"}};
  for (const auto& c : cases) {
    w->chooseRedirectPath = [&] { return std::optional<std::string>(c.chosen); };
    tools[1]->trigger();
    EXPECT_EQ(events_.redirects.back(), c.root);
  }
  w->chooseRedirectPath = [] { return std::nullopt; };
  tools[1]->trigger();
  EXPECT_EQ(events_.redirects.size(), 3u);

  clsVersionDB* linked = nullptr;
  w->runBuilder = [&](frmVersionBuilder& builder) {
    // linked starts as null, so the check at the end also proves that the hook ran.
    linked = builder.builder().database();
    EXPECT_TRUE(builder.isModal() || builder.parentWidget() == w);
  };
  tools[0]->trigger();
  EXPECT_EQ(linked, &db_);
}

TEST_F(ManagerWindow, ExitAndTheCloseBoxOnlyHide) {
  auto w = Open();
  w->Show();
  EXPECT_TRUE(w->isVisible());
  // close() returns false because the window refuses the close event and hides instead, which
  // keeps it ready for the next Show.
  EXPECT_FALSE(w->close());
  EXPECT_FALSE(w->isVisible());
  w->Show();
  QAction* exit = w->menuBar()->actions()[0]->menu()->actions().back();
  ASSERT_EQ(exit->text(), "Exit");
  exit->trigger();
  EXPECT_FALSE(w->isVisible());

  QAction* help = w->menuBar()->actions().back()->menu()->actions()[0];
  ASSERT_EQ(help->text(), "Quick Help");
  help->trigger();
  EXPECT_EQ(events_.helpClicks, 1);
  bool aboutShown = false;
  w->showAbout = [&](QWidget* over) { aboutShown = over == w; };
  w->menuBar()->actions().back()->menu()->actions()[1]->trigger();
  EXPECT_TRUE(aboutShown);

  // Linking none empties the pane and keeps the tree.
  w->tree()->setCurrentItem(Node(*w, {0, 0, 1}));
  w->A_LinkToDataBase(nullptr);
  EXPECT_FALSE(DetailsShown(*w));
  EXPECT_EQ(w->tree()->topLevelItemCount(), 1);
}

}  // namespace
}  // namespace qv::test
