// Pictures of the builder, its edit dialog and the database manager over sample data, for the
// README. Run by hand under a display (xvfb-run):
//   tools_screenshots OUTDIR [PROGRAMDIR]
// PROGRAMDIR is the folder whose Graphics folder holds the program's rendered artwork.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeWidget>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app_folders.h"
#include "app_state.h"
#include "device_types.h"
#include "frm_version_builder.h"
#include "frm_version_builder_edit.h"
#include "frm_version_db_mngr.h"
#include "temp_dir.h"
#include "version_db.h"
#include "version_package.h"

namespace fs = std::filesystem;
using namespace qv;
using namespace qv::test;

namespace {

// Fills the events argument of the database manager's constructor; both requests are dropped, so a
// click raised while posing the window has no effect.
class NoEvents final : public DBManagerEvents {
 public:
  void HelpClick() override {}
  void RedirectRequest(const std::string&) override {}
};

// Returns false when the picture cannot be written, for instance because the output folder does
// not exist; the caller folds the result into the exit code.
bool Save(QWidget& window, const QString& path) {
  window.show();
  // Showing a window only queues much of its layout and painting. These rounds and the 200 ms
  // after them let that work finish, so that the grab does not catch a half-drawn window.
  for (int i = 0; i < 10; ++i) QApplication::processEvents();
  QTest::qWait(200);
  const bool saved = window.grab().save(path);
  std::printf("%s %s\n", saved ? "wrote" : "FAILED", path.toLocal8Bit().constData());
  return saved;
}

// Picks an entry as a user would: Qt sends activated for a user's choice but not for
// setCurrentIndex, so it is emitted by hand. The combo must exist and hold the text, since
// findText gives -1 for an unknown one.
void Choose(QWidget& window, const char* combo, const QString& text) {
  auto* box = window.findChild<QComboBox*>(combo);
  const int index = box->findText(text);
  box->setCurrentIndex(index);
  emit box->activated(index);
}

void Sample(const std::string& root, int32_t type, int32_t image, const std::string& release,
            const std::string& display) {
  PackageContents contents = TypicalPackage(type);
  contents.image = image;
  contents.release = release;
  contents.display = display;
  // Type 3, image 7 and no release give root/QV-3360/0001/7; a release is added after a space, so
  // image 14 with Beta ends in "14 Beta".
  std::string folder = root + "/" + DeviceTypeName(type) + "/0001/" + std::to_string(image);
  if (!release.empty()) folder += " " + release;
  MakeVersion(folder, contents);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: tools_screenshots OUTDIR [PROGRAMDIR]\n");
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  const TempDir temp;
  // The roots must be set before GetAppFolder is asked below, so that the sample versions land in
  // the temporary folder.
  SetFolderRoots({temp.str() + "/local", argc > 2 ? argv[2] : temp.str() + "/install"});
  ScriptedPrompts prompts;
  bool ok = true;

  const std::string root = GetAppFolder(AppFolderVersions);
  Sample(root, 1, 12, "", "1.02A 1.02B");
  Sample(root, 1, 13, "", "1.03A 1.03B");
  Sample(root, 1, 14, "Beta", "1.04A 1.04B");
  Sample(root, 2, 103, "", "1.03A");
  Sample(root, 3, 7, "", "1.07A");
  // Leaves only nine bytes in this file before the database reads the folder, so the last picture
  // has an unhealthy version to show.
  std::ofstream(root + "/QV-3360/0001/7/TESTS.APF", std::ios::trunc) << "cut short";
  clsVersionDB db;
  std::string error;
  if (!db.A_LoadDatabase(root, error)) std::fprintf(stderr, "%s\n", error.c_str());

  frmVersionBuilder builder(prompts);
  builder.A_LinkToDataBase(&db);
  std::vector<std::string> files;
  for (const char* name : {"3310R105A.X", "3310R105B.X", "TESTS.APF", "Release notes.txt"}) {
    files.push_back(temp.write(std::string("src/") + name, "sample"));
  }
  // Takes the place of the file choice, so it must be set before the add link is activated below.
  builder.chooseSetupFiles = [&] { return files; };
  // The &= keeps an earlier failure yet still runs each Save, so one failed picture does not stop
  // the next.
  ok &= Save(builder, out + "/version-builder-opening.png");
  Choose(builder, "cbo_SetupVersion", "Version 1");
  Choose(builder, "cbo_DeviceType", "QV-3310");
  Choose(builder, "cbo_IDCode", "0001");
  QTest::keyClicks(builder.findChild<QLineEdit*>("txt_ReleaseType"), "Beta");
  QTest::keyClicks(builder.findChild<QPlainTextEdit*>("txt_Notes"), "Line test timing corrected.");
  emit builder.findChild<QLabel*>("lbl_AddSetupFiles")->linkActivated("#");
  Choose(builder, "cbo_BootFile", "3310R105A.X");
  emit builder.findChild<QLabel*>("lbl_DefaultFinalization")->linkActivated("#");
  ok &= Save(builder, out + "/version-builder.png");

  frmVersionBuilderEdit edit;
  edit.A_LoadSettings("3310R105B.X", 1, "QV-3310 Instrument Suite Application");
  ok &= Save(edit, out + "/version-builder-edit.png");

  NoEvents events;
  SystemClock clock;
  TheAppState().ATEMode = true;
  frmVersionDBMngr manager(events, prompts, clock);
  manager.A_LinkToDataBase(&db);
  ok &= Save(manager, out + "/version-db-manager-none.png");
  // Goes down from model to ID code to version, taking the first entry at each level.
  QTreeWidgetItem* beta = manager.tree()->topLevelItem(0)->child(0)->child(0);
  manager.tree()->setCurrentItem(beta);
  ok &= Save(manager, out + "/version-db-manager.png");
  const auto models = manager.tree()->findItems("QV-3360", Qt::MatchExactly);
  if (!models.isEmpty()) {
    manager.tree()->setCurrentItem(models.front()->child(0)->child(0));
    ok &= Save(manager, out + "/version-db-manager-unhealthy.png");
  }
  return ok ? 0 : 1;
}
