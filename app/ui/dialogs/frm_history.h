// frmHistory, "Update History": the update attempts of the history (all units, or one unit's) in
// a table that sorts by any column, shows only the rows that hold the filter text, and saves
// what it shows as CSV.
#pragma once

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

#include "history_record.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTableView;

namespace qv::ui {

class PictureButton;

// Reads the attempts that pass the filter; false with the reason when the history cannot be
// read.
using HistoryLoader = std::function<bool(const HistoryFilter& filter,
                                         std::vector<AttemptRecord>& records, std::string& error)>;

class frmHistory final : public QDialog {
  Q_OBJECT

 public:
  // The attempts the loader gives for the filter; the subtitle says whose they are.
  frmHistory(const HistoryLoader& load, const HistoryFilter& filter, const QString& subtitle,
             QWidget* parent = nullptr);

  // What the table shows, in its order, as the CSV export writes it.
  std::string ShownCsv() const;
  // Writes ShownCsv to the file; false with the reason.
  bool ExportTo(const QString& path, QString& error) const;

  QLabel* lbl_Subtitle;
  QLineEdit* txt_Filter;
  QTableView* list_Attempts;
  QLabel* lbl_Count;  // "3 of 10 attempts", or why the history cannot be read
  QPushButton* btn_Export;
  PictureButton* btn_OK;

 private:
  void showCount();
  void exportClicked();

  std::vector<AttemptRecord> records_;
  QStandardItemModel* model_;
  QSortFilterProxyModel* shown_;
  bool readFailed_ = false;
};

// The calibration column: "kept" when the unit holds after the update what its backup held
// before, "changed" when not, "not read" when the attempt did not get that far.
QString CalibrationText(const AttemptRecord& record);

}  // namespace qv::ui
