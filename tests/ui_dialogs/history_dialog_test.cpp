/*
 * Checks the update history dialog without a database: a Loader stands behind it, hands over
 * prepared records or a failure, and notes each filter it was asked for. What the dialog shows is
 * read back from its widgets and, for order and filtering, from the CSV text it would export. The
 * last test goes the longer way, opening the history from the unit information window and checking
 * which unit was asked about.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include "fake_unit.h"
#include "frm_history.h"
#include "frm_unit_info.h"
#include "temp_dir.h"

namespace qv::test {
namespace {

using ui::frmHistory;
using ui::HistoryLoader;

// The id comes from the serial number, so records need different serials to have different ids.
AttemptRecord Attempt(const std::string& time, const std::string& serial,
                      const std::string& station) {
  AttemptRecord r;
  r.id = "id-" + serial;
  r.startTime = time;
  r.endTime = time;
  r.station = station;
  r.model = "QV-3310";
  r.serialNumber = serial;
  r.status = 4;
  r.statusMessage = "Updated successfully";
  r.calibrationBefore = r.calibrationAfter = "ab";
  return r;
}

// The function holds a pointer to this Loader, so the Loader must outlive every dialog that was
// given it.
struct Loader {
  HistoryLoader Function() {
    return [this](const HistoryFilter& f, std::vector<AttemptRecord>& out, std::string& error) {
      asked.push_back(f);
      // The records are handed over unfiltered and even when a failure is set, so a test can see
      // whether the dialog ignores them then.
      out = records;
      error = failure;
      return failure.empty();
    };
  }
  std::vector<AttemptRecord> records;
  std::string failure;
  std::vector<HistoryFilter> asked;
};

// Skips the header line, then takes the fifth field of each row by stepping over four commas: in
// "a,b,c,d,SN1,e" that is SN1. It needs every line, the last included, to end in \r\n, and no
// quoted commas in the first five fields.
std::vector<std::string> CsvSerials(const std::string& csv) {
  std::vector<std::string> serials;
  size_t line = csv.find("\r\n") + 2;
  while (line < csv.size()) {
    size_t field = line;
    for (int i = 0; i < 4; ++i) field = csv.find(',', field) + 1;
    serials.push_back(csv.substr(field, csv.find(',', field) - field));
    line = csv.find("\r\n", line) + 2;
  }
  return serials;
}

TEST(HistoryDialog, SortsFiltersAndExportsWhatItShows) {
  Loader loader;
  loader.records = {Attempt("2024-05-02T10:00:00.000Z", "SN2", "north"),
                    Attempt("2024-05-01T10:00:00.000Z", "SN3", "south"),
                    Attempt("2024-05-03T10:00:00.000Z", "SN1", "north")};
  frmHistory dialog(loader.Function(), {}, "All units");
  EXPECT_EQ(dialog.list_Attempts->model()->rowCount(), 3);
  EXPECT_EQ(dialog.lbl_Count->text(), "3 attempts");
  // Before any click on a header the oldest attempt comes first: SN3 is from the 1st, SN2 from the
  // 2nd and SN1 from the 3rd.
  EXPECT_EQ(CsvSerials(dialog.ShownCsv()), (std::vector<std::string>{"SN3", "SN2", "SN1"}));

  dialog.list_Attempts->sortByColumn(4, Qt::DescendingOrder);  // serial number
  EXPECT_EQ(CsvSerials(dialog.ShownCsv()), (std::vector<std::string>{"SN3", "SN2", "SN1"}));
  // Descending serials give the same order as the start times do, so only this ascending sort
  // shows that the rows really move.
  dialog.list_Attempts->sortByColumn(4, Qt::AscendingOrder);
  EXPECT_EQ(CsvSerials(dialog.ShownCsv()), (std::vector<std::string>{"SN1", "SN2", "SN3"}));

  // The case differs from the records' "north", and the serial number sort must survive the
  // filter.
  dialog.txt_Filter->setText("NORTH");
  EXPECT_EQ(dialog.lbl_Count->text(), "2 of 3 attempts");
  EXPECT_EQ(CsvSerials(dialog.ShownCsv()), (std::vector<std::string>{"SN1", "SN2"}));

  TempDir temp;
  const QString path = QString::fromStdString(temp.str() + "/shown.csv");
  QString error;
  ASSERT_TRUE(dialog.ExportTo(path, error)) << error.toStdString();
  EXPECT_EQ(ReadFile(path.toStdString()), dialog.ShownCsv());
  EXPECT_FALSE(dialog.ExportTo(QString::fromStdString(temp.str() + "/no/such/f.csv"), error));
  EXPECT_FALSE(error.isEmpty());

  dialog.txt_Filter->setText("nowhere");
  EXPECT_EQ(dialog.lbl_Count->text(), "0 of 3 attempts");
  EXPECT_FALSE(dialog.btn_Export->isEnabled());
}

TEST(HistoryDialog, AHistoryThatCannotBeReadSaysWhy) {
  Loader loader;
  loader.records = {Attempt("2024-05-01T10:00:00.000Z", "SN1", "north")};
  loader.failure = "could not connect to server";
  frmHistory dialog(loader.Function(), {}, "All units");
  // The loader did fill in a record, but the dialog must show none after a failure.
  EXPECT_EQ(dialog.list_Attempts->model()->rowCount(), 0);
  EXPECT_EQ(dialog.lbl_Count->text(),
            "The update history cannot be read - could not connect to server");
  EXPECT_FALSE(dialog.btn_Export->isEnabled());
}

TEST(HistoryDialog, CalibrationColumnTellsWhetherTheCalibrationWasKept) {
  AttemptRecord r;
  EXPECT_EQ(ui::CalibrationText(r), "not read");
  r.calibrationBefore = r.calibrationAfter = "ab";
  EXPECT_EQ(ui::CalibrationText(r), "kept");
  r.calibrationAfter = "cd";
  EXPECT_EQ(ui::CalibrationText(r), "changed");
}

TEST(HistoryDialog, TheUnitInformationShowsThatUnitsHistory) {
  Loader loader;
  FakeUnit unit;
  {
    ui::frmUnitInfo without;
    // The deleter does nothing because the unit lives on the stack and must not be deleted by the
    // pointer.
    without.A_LoadUnitInformation(std::shared_ptr<clsQVDevice>(&unit, [](clsQVDevice*) {}));
    // The dialog is never shown, so isVisible() would be false in any case; isVisibleTo tells
    // whether the button itself was hidden.
    EXPECT_FALSE(without.btn_History->isVisibleTo(&without));
  }
  ui::frmUnitInfo dialog(nullptr, {}, loader.Function());
  dialog.A_LoadUnitInformation(std::shared_ptr<clsQVDevice>(&unit, [](clsQVDevice*) {}));
  ASSERT_TRUE(dialog.btn_History->isVisibleTo(&dialog));
  ASSERT_TRUE(dialog.btn_History->isEnabled());
  QString subtitle;
  // Queued before the click, because the click does not return until the modal history closes. The
  // timer fires inside that modal loop, reads the subtitle and ends it.
  QTimer::singleShot(0, [&] {
    auto* history = qobject_cast<frmHistory*>(QApplication::activeModalWidget());
    ASSERT_TRUE(history);
    subtitle = history->lbl_Subtitle->text();
    history->accept();
  });
  dialog.btn_History->click();
  ASSERT_EQ(loader.asked.size(), 1u);
  EXPECT_EQ(loader.asked[0].serialNumber, "331000123");
  EXPECT_EQ(loader.asked[0].unitId, "10A3F00000000001");
  EXPECT_EQ(subtitle, "QV-3310 331000123 (unit ID 10A3F00000000001)");
}

}  // namespace
}  // namespace qv::test
