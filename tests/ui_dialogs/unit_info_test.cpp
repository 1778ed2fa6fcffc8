/*
 * Loads fake units into the information dialog and reads its widgets back to check the title,
 * rows, warnings text and size. Unit() builds the input and Rows() turns the grid into plain
 * strings for comparison. The tests that open a dialog load the unit first and show the window
 * only where visibility or size matters.
 */
#include <gtest/gtest.h>

#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include "fake_unit.h"
#include "frm_unit_info.h"
#include "picture_button.h"

namespace qv::ui {
namespace {

// labels and values run in parallel, one pair for each grid row. Type 2 is what the first test
// expects to reach the picture callback.
std::shared_ptr<test::FakeUnit> Unit(std::vector<std::string> warnings,
                                     std::vector<std::string> errors) {
  auto unit = std::make_shared<test::FakeUnit>();
  unit->type = 2;
  unit->labels = {"Serial Number", "Unit ID", "Software Version"};
  unit->values = {"448000017", "10A3F00000000001", "Release 10 (1.00A)"};
  unit->warnings = std::move(warnings);
  unit->errors = std::move(errors);
  return unit;
}

// The two columns are joined with nothing between them, so the ": " in the expected rows comes
// from the dialog. Both columns of every row must hold a QLabel.
QStringList Rows(const frmUnitInfo& dialog) {
  QStringList rows;
  for (int r = 0; r < dialog.grid_General->rowCount(); ++r) {
    auto* label = qobject_cast<QLabel*>(dialog.grid_General->itemAtPosition(r, 0)->widget());
    auto* value = qobject_cast<QLabel*>(dialog.grid_General->itemAtPosition(r, 1)->widget());
    rows << label->text() + value->text();
  }
  return rows;
}

TEST(UnitInfo, ShowsTheUnitsPictureRowsAndItsWarningsAndErrors) {
  std::vector<int32_t> pictures;
  // Recording each call means that the comparison with {2} also fails if the picture is asked for
  // twice.
  frmUnitInfo dialog(nullptr, [&](QLabel& control, int32_t type) {
    EXPECT_EQ(&control, dialog.img_Product);
    pictures.push_back(type);
  });
  dialog.A_LoadUnitInformation(Unit({"Calibration backup is old"}, {"Flash check failed"}));
  EXPECT_EQ(pictures, std::vector<int32_t>{2});
  EXPECT_EQ(dialog.windowTitle(), "QV-4480 Device Information");
  EXPECT_EQ(dialog.lbl_Title->text(), dialog.windowTitle());
  EXPECT_EQ(Rows(dialog), (QStringList{"Serial Number: 448000017", "Unit ID: 10A3F00000000001",
                                       "Software Version: Release 10 (1.00A)"}));
  EXPECT_EQ(dialog.txt_Warnings->toPlainText(),
            "Warning: Calibration backup is old\nError: Flash check failed\n");
  EXPECT_TRUE(dialog.txt_Warnings->isReadOnly());
}

TEST(UnitInfo, WithoutWarningsTheSectionIsHiddenAndTheDialogShorter) {
  frmUnitInfo with;
  // An error without any warning is enough to keep the section.
  with.A_LoadUnitInformation(Unit({}, {"Flash check failed"}));
  frmUnitInfo without;
  without.A_LoadUnitInformation(Unit({}, {}));
  // Child widgets of an unshown window report themselves as not visible, so the checks below mean
  // something only once both are shown.
  with.show();
  without.show();
  EXPECT_TRUE(with.txt_Warnings->isVisible());
  EXPECT_FALSE(without.txt_Warnings->isVisible());
  EXPECT_FALSE(without.lbl_WarningsHeading->isVisible());
  EXPECT_LT(without.height(), with.height());
  EXPECT_EQ(without.width(), with.width());
}

TEST(UnitInfo, AValueTooLongForItsRowEndsInAnEllipsisWithTheWholeValueAsItsTip) {
  auto unit = Unit({}, {});
  unit->values[2] = "Release 10 " + std::string(100000, 'x');
  frmUnitInfo dialog;
  dialog.A_LoadUnitInformation(unit);
  dialog.show();
  auto* value = qobject_cast<QLabel*>(dialog.grid_General->itemAtPosition(2, 1)->widget());
  EXPECT_TRUE(value->text().endsWith(QChar(0x2026)));
  // "Release 10 " has 11 characters, and 11 + 100000 = 100011.
  EXPECT_EQ(value->toolTip().size(), 100011);
  EXPECT_LE(dialog.width(), 480);
  EXPECT_LT(dialog.height(), 400);
}

TEST(UnitInfo, WarningsAndErrorsTextPutsWarningsFirst) {
  EXPECT_EQ(WarningsAndErrorsText({"w1", "w2"}, {"e1"}),
            "Warning: w1\r\nWarning: w2\r\nError: e1\r\n");
  EXPECT_EQ(WarningsAndErrorsText({}, {}), "");
}

TEST(UnitInfo, OkClosesTheModalDialog) {
  frmUnitInfo dialog;
  dialog.A_LoadUnitInformation(Unit({}, {}));
  // ShowModal() blocks, so the click is queued beforehand and runs inside its event loop.
  QTimer::singleShot(0, &dialog, [&] { dialog.btn_OK->click(); });
  dialog.ShowModal();
  EXPECT_FALSE(dialog.isVisible());
}

}  // namespace
}  // namespace qv::ui
