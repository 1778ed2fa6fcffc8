// The builder window driven as a user drives it.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>

#include "builder_fixture.h"
#include "frm_version_builder.h"
#include "frm_version_builder_edit.h"
#include "run_program.h"
#include "version_db.h"

namespace fs = std::filesystem;

namespace qv::test {
namespace {

// Each test gets one builder window whose file dialogs are replaced by the hooks set in SetUp, so
// nothing waits for a person. The helpers reach widgets by object name and send the signals or key
// presses a user would cause; the tests then read the window's lists, the recorded message boxes
// and the archive written in outDir_.
class BuilderWindow : public BuilderTest {
 protected:
  // The EXPECT doesn't stop the test, but it logs the name before the null goes back to a caller
  // that dereferences it. The name must equal the widget's object name, at whatever depth it sits
  // in the window.
  template <typename T>
  T* Find(const char* name) {
    T* child = window_.findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
  // Setting the index from code doesn't make Qt send activated, which marks a user's choice, so it
  // is sent by hand. An unknown text gives -1 and ends only this helper, not the calling test.
  void Choose(const char* combo, const QString& text) {
    auto* box = Find<QComboBox>(combo);
    const int index = box->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    box->setCurrentIndex(index);
    emit box->activated(index);
  }
  void Click(const char* link) { emit Find<QLabel>(link)->linkActivated("#"); }
  // Real key events make a line edit send textEdited, which setText would not. The keys are added
  // to what the field already holds.
  void Type(const char* field, const QString& text) {
    QTest::keyClicks(Find<QWidget>(field), text);
  }
  // isVisibleTo tells whether the widget would show if window_ did; plain isVisible would be false
  // for every widget of a window not on screen.
  bool Shown(const char* name) { return Find<QWidget>(name)->isVisibleTo(&window_); }
  std::vector<std::string> Column(const char* list, int column) {
    std::vector<std::string> texts;
    auto* tree = Find<QTreeWidget>(list);
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
      texts.push_back(tree->topLevelItem(i)->text(column).toStdString());
    }
    return texts;
  }
  // The entries of a QV-3310 release 8 "Beta" of files_, with two lines of notes.
  void EnterTypicalVersion() {
    // The order matters: the version choice reveals the groups, the device type reveals the links,
    // and the boot file can be chosen only once its name is in the combo box.
    Choose("cbo_SetupVersion", "Version 1");
    Choose("cbo_DeviceType", "QV-3310");
    Choose("cbo_IDCode", "0001");
    Type("txt_ReleaseNumber", "8");
    Type("txt_ReleaseType", "Beta");
    Type("txt_Notes", "Line one");
    QTest::keyClick(Find<QWidget>("txt_Notes"), Qt::Key_Return);
    Type("txt_Notes", "Line two");
    Click("lbl_AddSetupFiles");
    Choose("cbo_BootFile", "3310R102A.X");
    Click("lbl_DefaultFinalization");
  }

  std::vector<std::string> files_ = {Source("3310R102A.X", "app A"), Source("3310R105B.X", "app B"),
                                     Source("TESTS.APF", "script")};
  frmVersionBuilder window_{prompts_};
  std::string chosenFolder_;

  void SetUp() override {
    BuilderTest::SetUp();
    // files_ is read when the link is clicked, not here, so a test may still add to it beforehand.
    window_.chooseSetupFiles = [this] { return files_; };
    window_.chooseArchivePath = [this](const std::string& folder, const std::string& name) {
      chosenFolder_ = folder;
      // The window's proposed name is kept and only the folder is swapped, so the archive's path
      // also proves the proposed name.
      return std::optional<std::string>(outDir_ + "/" + name);
    };
  }
};

TEST_F(BuilderWindow, AUserBuildsAVersion) {
  // The window opens with a hint of the first step, then of the next, until all entries show.
  EXPECT_FALSE(Shown("upperGroup"));
  EXPECT_FALSE(Shown("lowerGroup"));
  EXPECT_TRUE(Shown("lbl_Hint"));
  EXPECT_TRUE(Find<QLabel>("lbl_Hint")->text().startsWith("Choose \"Version 1\""));
  Choose("cbo_SetupVersion", "Version 1");
  EXPECT_TRUE(Shown("upperGroup") && Shown("lowerGroup"));
  EXPECT_FALSE(Shown("lbl_AddSetupFiles") || Shown("btn_Build"));
  EXPECT_TRUE(Find<QLabel>("lbl_Hint")->text().startsWith("Choose the device type"));
  Choose("cbo_DeviceType", "QV-3310");
  EXPECT_TRUE(Shown("lbl_AddSetupFiles") && Shown("btn_Build") && Shown("lbl_DefaultFinalization"));
  EXPECT_FALSE(Shown("lbl_Hint"));
  Choose("cbo_IDCode", "0001");
  EXPECT_EQ(Find<QLineEdit>("txt_IDName")->text(), "Hardware Rev 2.00");
  Type("txt_ReleaseNumber", "8");
  Type("txt_ReleaseType", "Beta");
  files_.push_back(Source("readme.txt", "notes file"));
  Click("lbl_AddSetupFiles");
  // The display joins the applications' versions in list order: 3310R102A.X gives 1.02A and
  // 3310R105B.X gives 1.05B.
  EXPECT_EQ(Find<QLineEdit>("txt_VersionDisplay")->text(), "1.02A 1.05B");
  EXPECT_EQ(Column("list_SetupFiles", 1),
            (std::vector<std::string>{"Application", "Application", "Script", "File"}));
  EXPECT_EQ(Column("list_AppFiles", 1), (std::vector<std::string>{"0", "1"}));
  EXPECT_EQ(Column("list_AppFiles", 2),
            (std::vector<std::string>{"QV-3310 Primary Application",
                                      "QV-3310 Instrument Suite Application"}));
  EXPECT_EQ(Column("list_Scripts", 0), std::vector<std::string>{"TESTS.APF"});

  // The Delete key takes the selected setup file out of every list.
  auto* setupFiles = Find<QTreeWidget>("list_SetupFiles");
  // Row 2 is TESTS.APF, the third of files_. It must be the current item, since the key acts on
  // the selection.
  setupFiles->setCurrentItem(setupFiles->topLevelItem(2));
  QTest::keyClick(setupFiles, Qt::Key_Delete);
  EXPECT_EQ(Column("list_SetupFiles", 0),
            (std::vector<std::string>{"3310R102A.X", "3310R105B.X", "readme.txt"}));
  EXPECT_TRUE(Column("list_Scripts", 0).empty());

  // A double click edits a row through the edit dialog.
  window_.runEditDialog = [](frmVersionBuilderEdit& dialog) {
    // This runs in place of the modal dialog. It first checks that the row's values were loaded;
    // returning true then accepts the edits.
    EXPECT_EQ(dialog.findChild<QLabel*>("lbl_FileName")->text(), "3310R105B.X");
    EXPECT_EQ(dialog.findChild<QLineEdit*>("txt_FileNumber")->text(), "1");
    // 3.6 is rounded, not cut, so the list shows 4 below.
    dialog.findChild<QLineEdit*>("txt_FileNumber")->setText("3.6");
    dialog.findChild<QLineEdit*>("txt_FileTitle")->setText("Suite");
    return true;
  };
  auto* apps = Find<QTreeWidget>("list_AppFiles");
  emit apps->itemDoubleClicked(apps->topLevelItem(1), 0);
  EXPECT_EQ(Column("list_AppFiles", 1), (std::vector<std::string>{"0", "4"}));
  EXPECT_EQ(Column("list_AppFiles", 2),
            (std::vector<std::string>{"QV-3310 Primary Application", "Suite"}));

  Choose("cbo_BootFile", "3310R102A.X");
  Click("lbl_DefaultFinalization");
  EXPECT_TRUE(
      Find<QPlainTextEdit>("txt_Finalization")->toPlainText().startsWith("DISPLAY% Setting Up"));
  Find<QPushButton>("btn_Build")->click();
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Archive created successfully!"});
  EXPECT_EQ(window_.result(), QDialog::Accepted);
  EXPECT_EQ(chosenFolder_, GetFolderRoots().installFolder);
  const auto contents = ArchiveContents(outDir_ + "/QV-3310_0001_8_Beta.zip");
  // The script was deleted, so three setup files remain, and the entry at index 0 that lists them
  // makes four.
  ASSERT_EQ(contents.size(), 4u);
  EXPECT_NE(contents[0].second.find("4|Suite|3310R105B.X\r\n"), std::string::npos);
}

TEST_F(BuilderWindow, AFailedTestPutsTheFocusOnItsEntry) {
  EnterTypicalVersion();
  auto* release = Find<QLineEdit>("txt_ReleaseNumber");
  release->clear();
  // clear() changes the text without sending textEdited, so the signal is sent by hand as if the
  // user had emptied the field.
  emit release->textEdited("");
  Find<QPushButton>("btn_Build")->click();
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"You must supply a valid release number"});
  EXPECT_EQ(window_.focusWidget(), release);
  EXPECT_NE(window_.result(), QDialog::Accepted);

  // Refusing a full production release selects the release type for editing.
  Type("txt_ReleaseNumber", "8");
  auto* type = Find<QLineEdit>("txt_ReleaseType");
  type->clear();
  emit type->textEdited("");
  // An empty release type means full production, which the window asks about; No stops the build.
  prompts_.setDefaultAnswer(MsgAnswer::No);
  Find<QPushButton>("btn_Build")->click();
  EXPECT_EQ(window_.focusWidget(), type);

  // A release type that would break the archive's name is refused, naming the character.
  prompts_ = ScriptedPrompts();
  // The fresh prompts drop the earlier boxes and the No answer, so BoxTexts holds just the next
  // message. The underscore is refused because it separates the parts of a name such as
  // QV-3310_0001_8_Beta.zip.
  Type("txt_ReleaseType", "Beta_2");
  Find<QPushButton>("btn_Build")->click();
  EXPECT_EQ(BoxTexts(),
            std::vector<std::string>{"The release type cannot contain the character \"_\""});
  EXPECT_EQ(window_.focusWidget(), type);
  EXPECT_TRUE(fs::is_empty(outDir_));
}

// The window and qvtool build, fed the same entries, write the same archive, and each imports
// into a fresh database.
TEST_F(BuilderWindow, SameArchiveAsTheCommandLine) {
  EnterTypicalVersion();
  Find<QPushButton>("btn_Build")->click();
  const std::string fromWindow = outDir_ + "/QV-3310_0001_8_Beta.zip";
  // On failure the last message box usually tells why; back() on an empty list would be undefined,
  // hence the test first.
  ASSERT_TRUE(fs::exists(fromWindow)) << (BoxTexts().empty() ? "" : BoxTexts().back());

  const std::string cliOut = temp_.str() + "/cli";
  fs::create_directories(cliOut);
  const std::string notes = temp_.write("notes.txt", "Line one\nLine two");
  std::vector<std::string> args = {
      "build",          "--model", "QV-3310", "--id", "0001",   "--release",   "8",
      "--release-type", "Beta",    "--notes", notes,  "--boot", "3310R102A.X", "--default-finalize",
      "--out",          cliOut};
  args.insert(args.end(), files_.begin(), files_.end());
  // The child process gets its own data folder, so it can't read or change the data of the user
  // running the test.
  const auto run = RunProgram(QVTOOL_PATH, args, {{"XDG_DATA_HOME", temp_.str() + "/home"}});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string fromCli = cliOut + "/QV-3310_0001_8_Beta.zip";
  EXPECT_EQ(run.out, fromCli + "\n");
  EXPECT_EQ(ArchiveContents(fromWindow), ArchiveContents(fromCli));

  for (const std::string& archive : {fromWindow, fromCli}) {
    // A fresh root for each archive keeps the second import from meeting the version left by the
    // first.
    const TempDir root;
    clsVersionDB db;
    std::string message;
    ASSERT_TRUE(db.A_LoadDatabase(root.str(), message)) << message;
    EXPECT_TRUE(db.A_ImportVersionFromFile(archive, message)) << message;
    const auto version = db.prop_GetVersionBySearch(1, "0001", 8, "Beta");
    ASSERT_TRUE(version);
    // The notes file had a bare line feed and the window a Return key, yet both come back with a
    // carriage return and line feed.
    EXPECT_EQ(version->prop_Notes(), "Line one\r\nLine two");
  }
}

// Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. Leading digits count and the
// rest is dropped, as in 12abc; text without a leading number, or none, gives 0.
TEST(BuilderEditDialog, ReadsTheNumberAsTheSystemReadsNumbers) {
  struct Case {
    const char* typed;
    int32_t number;
  } cases[] = {{"7", 7}, {"2.5", 2}, {"3.5", 4}, {"12abc", 12}, {"abc", 0}, {"", 0}};
  for (const auto& c : cases) {
    frmVersionBuilderEdit dialog;
    dialog.A_LoadSettings("3310R102A.X", 1, "Title");
    dialog.findChild<QLineEdit*>("txt_FileNumber")->setText(c.typed);
    // Starting from -1 makes the cases that expect 0 fail if A_GetSettings leaves the number
    // untouched.
    int32_t number = -1;
    std::string title;
    dialog.A_GetSettings(number, title);
    EXPECT_EQ(number, c.number) << c.typed;
    EXPECT_EQ(title, "Title");
  }
}

}  // namespace
}  // namespace qv::test
