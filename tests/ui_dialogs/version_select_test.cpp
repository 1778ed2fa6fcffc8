/*
 * Drives the version selection dialog with version packages written to a temporary folder and
 * checks what it stores in the unit. The fixture holds the dialog, the unit and the scripted
 * prompts that record message boxes. A test loads the unit and versions, picks a row, then presses
 * a button or double-clicks, and looks at selected and selectedForUpdate.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <QTimer>

#include "fake_unit.h"
#include "frm_version_select.h"
#include "picture_button.h"
#include "temp_dir.h"
#include "version_package.h"

namespace qv::ui {
namespace {

// Members are built in declaration order, so prompts_ has to stand before dialog_, which is
// constructed from it.
class VersionSelect : public ::testing::Test {
 protected:
  // The counter gives every call a folder of its own, so two versions with equal contents can
  // exist side by side.
  std::shared_ptr<clsFirmVersion> Version(int32_t image, const std::string& release,
                                          const std::string& display) {
    test::PackageContents contents = test::TypicalPackage(1);
    contents.image = image;
    contents.release = release;
    contents.display = display;
    return test::MakeVersion(temp_.str() + "/" + std::to_string(++folders_), contents);
  }
  QStringList Entries() const {
    QStringList texts;
    for (int i = 0; i < dialog_.list_Versions->count(); ++i) {
      texts << dialog_.list_Versions->item(i)->text();
    }
    return texts;
  }
  void Choose(int row) { dialog_.list_Versions->setCurrentRow(row); }

  test::TempDir temp_;
  int folders_ = 0;
  ScriptedPrompts prompts_;
  frmVersionSelect dialog_{prompts_};
  std::shared_ptr<test::FakeUnit> unit_ = std::make_shared<test::FakeUnit>();
};

TEST_F(VersionSelect, EntriesNameReleaseTypeAndDisplayNameAndSkipEmptyPositions) {
  const auto v12 = Version(12, "", "1.02A");
  const auto v14 = Version(14, "Beta", "1.04B");
  dialog_.A_LoadUnitAndFirmwareDetails(unit_, {v12, nullptr, v14});
  // An empty release type still leaves the spaces on both sides of it, hence the two spaces after
  // "Release 12".
  EXPECT_EQ(Entries(), (QStringList{"Release 12  (1.02A)", "Release 14 Beta (1.04B)"}));
  EXPECT_EQ(dialog_.lbl_Unit->text(), "QV-3310 Telephone Line Monitor (Serial # 331000123)");

  // The entry after the empty position still stands for position 3.
  Choose(1);
  dialog_.btn_OK->click();
  EXPECT_EQ(unit_->selected, v14);
  EXPECT_TRUE(unit_->selectedForUpdate);
  EXPECT_TRUE(prompts_.boxes().empty());
}

TEST_F(VersionSelect, TheUnitsVersionIsPreselectedByIdentity) {
  const auto a = Version(14, "", "1.04A");
  const auto b = Version(14, "", "1.04A");  // the same contents, another record
  unit_->selected = b;
  dialog_.A_LoadUnitAndFirmwareDetails(unit_, {a, b});
  // Comparing contents would match a first and give row 0; only comparing the pointers gives row
  // 1.
  EXPECT_EQ(dialog_.list_Versions->currentRow(), 1);
}

TEST_F(VersionSelect, OkWithoutAUsableEntryComplainsAndLeavesTheUnitAlone) {
  struct Case {
    std::string name;
    bool withVersions;
    std::string box;
  };
  for (const Case& c :
       {Case{"none chosen", true, "Please select a firmware version"},
        Case{"no versions", false, "Could not set firmware version due to index out of bounds"}}) {
    // Starts each case with no recorded boxes, so the count of one below belongs to this case
    // alone.
    prompts_ = ScriptedPrompts();
    const auto kept = Version(10, "", "1.00A");
    unit_->selected = nullptr;
    unit_->selectedForUpdate = false;
    dialog_.A_LoadUnitAndFirmwareDetails(
        unit_, c.withVersions ? std::vector<std::shared_ptr<clsFirmVersion>>{kept}
                              : std::vector<std::shared_ptr<clsFirmVersion>>{});
    if (!c.withVersions) {
      EXPECT_EQ(Entries(), QStringList{"No available firmware versions"});
      // The placeholder text occupies row 0, so OK finds a chosen row with no version behind it,
      // which leads to the other message.
      Choose(0);
    }
    // The dialog must be visible before OK is pressed, or the last check could not tell that it
    // stayed open.
    dialog_.show();
    dialog_.btn_OK->click();
    ASSERT_EQ(prompts_.boxes().size(), 1u) << c.name;
    EXPECT_EQ(prompts_.boxes()[0].text, c.box);
    EXPECT_EQ(unit_->selected, nullptr) << c.name;
    EXPECT_FALSE(unit_->selectedForUpdate) << c.name;
    EXPECT_TRUE(dialog_.isVisible()) << c.name;
  }
}

TEST_F(VersionSelect, DoubleClickChoosesLikeOk) {
  const auto v12 = Version(12, "", "1.02A");
  const auto v15 = Version(15, "Beta", "1.05B");
  dialog_.A_LoadUnitAndFirmwareDetails(unit_, {v12, v15});
  dialog_.show();
  // The entry's rectangle is needed for the clicks, so the window has to be laid out and on screen
  // first.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog_));
  const QRect entry = dialog_.list_Versions->visualItemRect(dialog_.list_Versions->item(1));
  // A real double click begins with a single one. visualItemRect() gives viewport coordinates, so
  // the events go to the viewport, not to the list itself.
  QTest::mouseClick(dialog_.list_Versions->viewport(), Qt::LeftButton, {}, entry.center());
  QTest::mouseDClick(dialog_.list_Versions->viewport(), Qt::LeftButton, {}, entry.center());
  EXPECT_EQ(unit_->selected, v15);
  EXPECT_TRUE(unit_->selectedForUpdate);
  EXPECT_FALSE(dialog_.isVisible());
}

TEST_F(VersionSelect, CancelChangesNothingAndLetsGoOfTheUnit) {
  const auto v12 = Version(12, "", "1.02A");
  dialog_.A_LoadUnitAndFirmwareDetails(unit_, {v12});
  // With a row chosen, Cancel has a choice to discard.
  Choose(0);
  // Queued before ShowModal(), which returns only after the dialog closes.
  QTimer::singleShot(0, &dialog_, [&] { dialog_.btn_Cancel->click(); });
  dialog_.ShowModal();
  EXPECT_EQ(unit_->selected, nullptr);
  EXPECT_FALSE(unit_->selectedForUpdate);
  // Only the fixture's own pointer is left, so the closed dialog holds no share in the unit.
  EXPECT_EQ(unit_.use_count(), 1);
}

}  // namespace
}  // namespace qv::ui
