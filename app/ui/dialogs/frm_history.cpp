/*
 * Shows recorded update attempts in a filtered, sorted table and exports the rows in view as CSV.
 * The constructor loads the records once into records_, builds one model row per record and then
 * connects the signals. Each row carries its record's index, so the export can get from the
 * proxy's order and filter back to the full record; records_ must therefore keep its order while
 * the dialog lives. A failed load leaves the table empty, shows the reason and disables the
 * export.
 */
#include "frm_history.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

#include "dialog_parts.h"
#include "history_text.h"
#include "picture_button.h"
#include "shown_text.h"

namespace qv::ui {

namespace {

// Sorted by this role: the time texts sort as times, the rest as shown.
constexpr int kSortRole = Qt::UserRole + 1;
// Index into records_, kept on the row's first cell only; ShownCsv reads it there.
constexpr int kRecordRole = Qt::UserRole + 2;

// A time ending in 12:00:00Z shows as 14:00:00 two hours ahead of UTC; a text that does not parse
// is shown through OneLine instead.
QString LocalTime(const std::string& utc) {
  const QDateTime time = QDateTime::fromString(QString::fromStdString(utc), Qt::ISODateWithMs);
  return time.isValid() ? time.toLocalTime().toString("yyyy-MM-dd hh:mm:ss") : OneLine(utc);
}

QString Problems(const AttemptRecord& r) {
  QStringList lines;
  for (const auto& line : r.errors) lines << OneLine(line);
  return lines.join("; ");
}

// The model takes over the item once its row is appended. Only texts over 40 characters get a tool
// tip, as the columns may cut them off.
QStandardItem* Cell(const QString& text, const QString& sortKey) {
  auto* item = new QStandardItem(text);
  item->setData(sortKey, kSortRole);
  item->setToolTip(text.size() > 40 ? text : QString());
  item->setEditable(false);
  return item;
}

QStandardItem* Cell(const QString& text) {
  return Cell(text, text);
}

}  // namespace

// An empty calibrationAfter is tested first, so it gives "not read" even when calibrationBefore is
// empty too; a value after but none before counts as "changed".
QString CalibrationText(const AttemptRecord& r) {
  if (r.calibrationAfter.empty()) return "not read";
  return r.calibrationAfter == r.calibrationBefore ? "kept" : "changed";
}

frmHistory::frmHistory(const HistoryLoader& load, const HistoryFilter& filter,
                       const QString& subtitle, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle("Update History");
  lbl_Subtitle = Heading(subtitle);
  txt_Filter = new QLineEdit;
  txt_Filter->setPlaceholderText("Show only the rows that contain...");
  txt_Filter->setClearButtonEnabled(true);
  txt_Filter->setAccessibleName("Filter");
  auto* filterRow = new QHBoxLayout;
  filterRow->addWidget(new QLabel("Filter:"));
  filterRow->addWidget(txt_Filter, 1);

  model_ = new QStandardItemModel(this);
  model_->setHorizontalHeaderLabels({"Started", "Station", "User", "Model", "Serial Number",
                                     "Unit ID", "Port", "From", "To", "Result", "Calibration",
                                     "Warnings and Errors"});
  shown_ = new QSortFilterProxyModel(this);
  shown_->setSourceModel(model_);
  shown_->setSortRole(kSortRole);
  // -1 matches the filter against all columns, using the shown text, so a start time is found as
  // local time, not as UTC.
  shown_->setFilterKeyColumn(-1);
  shown_->setFilterCaseSensitivity(Qt::CaseInsensitive);
  list_Attempts = new QTableView;
  list_Attempts->setModel(shown_);
  list_Attempts->setSortingEnabled(true);
  list_Attempts->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_Attempts->setAlternatingRowColors(true);
  list_Attempts->verticalHeader()->hide();
  list_Attempts->horizontalHeader()->setStretchLastSection(true);
  list_Attempts->setWordWrap(false);

  lbl_Count = new QLabel;
  btn_Export = new QPushButton("Export CSV...");
  btn_OK = new PictureButton("OK", true);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(lbl_Count, 1);
  bottom->addWidget(btn_Export);
  bottom->addSpacing(12);
  bottom->addLayout(ButtonRow({btn_OK}));

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lbl_Subtitle);
  layout->addLayout(filterRow);
  layout->addWidget(list_Attempts, 1);
  layout->addLayout(bottom);
  resize(1180, 520);

  std::string error;
  readFailed_ = !load(filter, records_, error);
  // A failed load may have filled in some records; none of them are shown.
  if (readFailed_) records_.clear();
  for (size_t i = 0; i < records_.size(); ++i) {
    const AttemptRecord& r = records_[i];
    // The start time sorts by its stored UTC text, which does not jump back when local clocks
    // change.
    QList<QStandardItem*> row{Cell(LocalTime(r.startTime), QString::fromStdString(r.startTime)),
                              Cell(OneLine(r.station)),
                              Cell(OneLine(r.user)),
                              Cell(OneLine(r.model)),
                              Cell(OneLine(r.serialNumber)),
                              Cell(OneLine(r.unitId)),
                              Cell(OneLine(r.port)),
                              Cell(OneLine(r.fromRelease)),
                              Cell(OneLine(r.toRelease)),
                              Cell(OneLine(r.statusMessage)),
                              Cell(CalibrationText(r)),
                              Cell(Problems(r))};
    row.front()->setData(static_cast<qulonglong>(i), kRecordRole);
    model_->appendRow(row);
  }
  list_Attempts->sortByColumn(0, Qt::AscendingOrder);
  list_Attempts->resizeColumnsToContents();
  for (int column = 0; column < model_->columnCount(); ++column) {
    if (list_Attempts->columnWidth(column) > 220) list_Attempts->setColumnWidth(column, 220);
  }
  if (readFailed_) {
    lbl_Count->setText("The update history cannot be read - " + Latin1(error));
    lbl_Count->setWordWrap(true);
    btn_Export->setEnabled(false);
  } else {
    showCount();
  }

  connect(txt_Filter, &QLineEdit::textChanged, this, [this](const QString& text) {
    shown_->setFilterFixedString(text);
    showCount();
  });
  connect(btn_Export, &QPushButton::clicked, this, &frmHistory::exportClicked);
  connect(btn_OK, &QAbstractButton::clicked, this, &QDialog::accept);
}

void frmHistory::showCount() {
  // Typing in the filter also comes here and must not overwrite the read error.
  if (readFailed_) return;
  const int total = model_->rowCount();
  const int shown = shown_->rowCount();
  const QString noun = total == 1 ? "attempt" : "attempts";
  // With 3 of 12 rows left it says "3 of 12 attempts"; the noun follows the total.
  lbl_Count->setText(shown == total ? QString("%1 %2").arg(total).arg(noun)
                                    : QString("%1 of %2 %3").arg(shown).arg(total).arg(noun));
  btn_Export->setEnabled(shown > 0);
}

// Rows follow the table's current sort and filter, but each is written from the whole record, not
// from the cell texts. The proxy's row is mapped to the model's first, because the index is stored
// there.
std::string frmHistory::ShownCsv() const {
  std::string csv = AttemptCsvHeader();
  for (int row = 0; row < shown_->rowCount(); ++row) {
    const auto index = shown_->mapToSource(shown_->index(row, 0));
    const auto record = model_->item(index.row(), 0)->data(kRecordRole).toULongLong();
    AppendAttemptCsv(records_[record], csv);
  }
  return csv;
}

// QSaveFile writes to a temporary file and puts it in place only on commit, so a failed export
// leaves an existing file as it was. A short write counts as a failure too, and error is set only
// when false is returned.
bool frmHistory::ExportTo(const QString& path, QString& error) const {
  QSaveFile file(path);
  const std::string csv = ShownCsv();
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(csv.data(), static_cast<qint64>(csv.size())) != static_cast<qint64>(csv.size()) ||
      !file.commit()) {
    error = file.errorString();
    return false;
  }
  return true;
}

void frmHistory::exportClicked() {
  const QString path = QFileDialog::getSaveFileName(this, "Export Update History",
                                                    QDir::home().filePath("update-history.csv"),
                                                    "CSV files (*.csv);;All files (*)");
  if (path.isEmpty()) return;
  QString error;
  if (!ExportTo(path, error)) {
    QMessageBox::warning(this, "Export Update History",
                         "The history could not be saved to " + path + " - " + error);
  }
}

}  // namespace qv::ui
