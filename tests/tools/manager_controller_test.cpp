// The database manager window as the controller's window: the controller links it to the
// database and relinks it on every change, and a deletion in it reaches the devices.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTreeWidget>
#include <filesystem>

#include "controller_bed.h"
#include "frm_version_db_mngr.h"
#include "version_db.h"

namespace qv::test {
namespace {

using sim::Model;

// The controller's recording windows, but the real database manager.
class WithManager final : public ViewFactory {
 public:
  // The three references are borrowed, so what they refer to must outlive this factory. All but
  // the database manager are passed on to others.
  WithManager(ViewFactory& others, Prompts& prompts, Clock& clock)
      : others_(others), prompts_(prompts), clock_(clock) {}
  std::unique_ptr<ErrorDisplayView> CreateErrorDisplay(ErrorLog& log) override {
    return others_.CreateErrorDisplay(log);
  }
  std::unique_ptr<UnitGraphicsView> CreateUnitGraphics() override {
    return others_.CreateUnitGraphics();
  }
  std::unique_ptr<MainView> CreateMainForm(MainFormEvents& events) override {
    return others_.CreateMainForm(events);
  }
  std::unique_ptr<OptionsView> CreateOptionsForm(OptionsEvents& events) override {
    return others_.CreateOptionsForm(events);
  }
  std::unique_ptr<DBManagerView> CreateDBManager(DBManagerEvents& events) override {
    auto window = std::make_unique<frmVersionDBMngr>(events, prompts_, clock_);
    // The caller takes ownership, so this pointer is good only as long as the caller keeps the
    // window.
    manager = window.get();
    return window;
  }
  std::unique_ptr<UnitInfoView> CreateUnitInfo() override { return others_.CreateUnitInfo(); }
  std::unique_ptr<VersionSelectView> CreateVersionSelect() override {
    return others_.CreateVersionSelect();
  }
  std::unique_ptr<ManualLocateView> CreateManualLocate(ManualLocateEvents& events) override {
    return others_.CreateManualLocate(events);
  }
  std::unique_ptr<FirstTimeHelpView> CreateFirstTimeHelp(FirstTimeHelpEvents& events) override {
    return others_.CreateFirstTimeHelp(events);
  }
  std::unique_ptr<NewVersionInfoView> CreateNewVersionInfo(Desktop& desktop) override {
    return others_.CreateNewVersionInfo(desktop);
  }

  // Null until CreateDBManager has run, so tests create the controller before using it.
  frmVersionDBMngr* manager = nullptr;

 private:
  ViewFactory& others_;
  Prompts& prompts_;
  Clock& clock_;
};

class ManagerInTheController : public ControllerBed {
 protected:
  void TearDown() override {
    // The base is torn down first, so the shared state is put back only after that work is over.
    ControllerBed::TearDown();
    TheAppState() = saved_;
  }
  void SetUp() override {
    ControllerBed::SetUp();
    // The factory must be in place before Create, which has the windows made through it.
    otherViews_ = &factory_;
  }
  QTreeWidgetItem* VersionNode(int index) {
    // Index 0 is the highest release of the first ID of the first model, so 104 comes before 103.
    return factory_.manager->tree()->topLevelItem(0)->child(0)->child(index);
  }

  // The base class is built first, so its members can be passed on here. saved_ is filled at
  // construction too, before SetUp can change the state.
  WithManager factory_{views_, prompts_, clock_};
  AppState saved_ = TheAppState();
};

TEST_F(ManagerInTheController, DeletingAVersionClearsTheDevicesThatChoseIt) {
  AddVersion(1, 103);
  AddVersion(1, 104);
  AttachCom(1, Unit(Model::QV3310, 1));
  AttachCom(2, Unit(Model::QV3310, 2));
  auto& c = Create();
  ASSERT_NE(factory_.manager, nullptr);
  c.A_SearchForConnectedDevices("COM1,COM2");
  ASSERT_EQ(c.prop_NumDevices(), 2);
  const auto newest = c.Devices()[0]->AGetSelectedFirmware();
  ASSERT_NE(newest, nullptr);
  EXPECT_EQ(newest->prop_ImageNumber(), 104);
  // Both devices chose the newest version by themselves and share the same object, so one deletion
  // must reach them both.
  EXPECT_EQ(c.Devices()[1]->AGetSelectedFirmware(), newest);

  QTreeWidgetItem* node = VersionNode(0);
  ASSERT_EQ(node->text(0), "Release 104  (1.4A)");
  factory_.manager->tree()->setCurrentItem(node);
  factory_.manager->deleteAction()->trigger();  // answered Yes

  for (const auto& device : c.Devices()) {
    // The choice is cleared and doesn't fall back on release 103, which is still in the database.
    EXPECT_EQ(device->AGetSelectedFirmware(), nullptr);
    EXPECT_FALSE(device->propSelectedForUpdate());
  }
  // The controller linked the database again: the tree lost the node.
  ASSERT_EQ(factory_.manager->tree()->topLevelItem(0)->child(0)->childCount(), 1);
  EXPECT_EQ(VersionNode(0)->text(0), "Release 103  (1.3A)");
  EXPECT_FALSE(std::filesystem::exists(GetAppFolder(AppFolderVersions) + "/QV-3310/0001/104"));
}

TEST_F(ManagerInTheController, RedirectLoadsTheChosenRoot) {
  const std::string other = temp_.str() + "/other";
  // This version lies outside the default root and is of another model, so the tree's first node
  // tells which database is loaded.
  AddVersion(2, 7, "", "", other);
  TheAppState().ATEMode = true;  // the manager's menus follow the program's record
  Create();
  factory_.manager->chooseRedirectPath = [&] {
    // The manager drops the last part of the path, so the controller is asked for the folder in
    // other alone.
    return std::optional<std::string>(other + "/filename will be ignored");
  };
  factory_.manager->toolsMenu()->actions()[1]->trigger();
  EXPECT_EQ(factory_.manager->windowTitle().toStdString(),
            "Firmware Database Manager  (" + other + ")");
  EXPECT_EQ(factory_.manager->tree()->topLevelItem(0)->text(0), "QV-4480");

  factory_.manager->chooseRedirectPath = [&] {
    // This folder doesn't exist, so the load fails. The error is shown in a box, and the tree must
    // still show the database loaded before it.
    return std::optional<std::string>(temp_.str() + "/missing/filename will be ignored");
  };
  factory_.manager->toolsMenu()->actions()[1]->trigger();
  ASSERT_FALSE(prompts_.boxes().empty());
  EXPECT_EQ(prompts_.boxes().back().text.rfind("Error re-directing root directory! ", 0), 0u);
  EXPECT_EQ(factory_.manager->tree()->topLevelItem(0)->text(0), "QV-4480");
}

}  // namespace
}  // namespace qv::test
