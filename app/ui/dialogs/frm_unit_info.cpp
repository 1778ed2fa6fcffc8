/*
 * Fills a dialog with what one unit reports about itself and can open that unit's history. The
 * order is construction, A_LoadUnitInformation, then ShowModal. The constructor works out
 * rowsWidth_, which the load needs to cut long values to the space beside their labels. The load
 * also keeps the unit's serial number and ID, which showHistory passes on as the filter.
 */
#include "frm_unit_info.h"

#include <QPushButton>

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <algorithm>

#include "device_types.h"
#include "dialog_parts.h"
#include "picture_button.h"
#include "qv_device.h"
#include "shown_text.h"

namespace qv::ui {
namespace {

// Width of the whole dialog in pixels, layout margins included.
constexpr int kWidth = 460;

QFrame* Rule() {
  auto* rule = new QFrame;
  rule->setFrameShape(QFrame::HLine);
  rule->setFrameShadow(QFrame::Sunken);
  return rule;
}

}  // namespace

// Warnings come before errors whatever order they arose in. With neither, the text is empty, and
// A_LoadUnitInformation takes that as the sign to hide the section.
std::string WarningsAndErrorsText(const std::vector<std::string>& warnings,
                                  const std::vector<std::string>& errors) {
  std::string text;
  for (const auto& w : warnings) text += "Warning: " + w + "\r\n";
  for (const auto& e : errors) text += "Error: " + e + "\r\n";
  return text;
}

frmUnitInfo::frmUnitInfo(QWidget* parent, ProductImageLoader loadProductImage,
                         HistoryLoader loadHistory)
    : QDialog(parent),
      loadProductImage_(std::move(loadProductImage)),
      loadHistory_(std::move(loadHistory)) {
  img_Product = new QLabel;
  img_Product->setFixedSize(64, 64);
  lbl_Title = new QLabel;
  QFont large = lbl_Title->font();
  large.setBold(true);
  large.setPointSizeF(large.pointSizeF() * 1.4);
  lbl_Title->setFont(large);
  auto* top = new QHBoxLayout;
  top->addWidget(img_Product);
  top->addSpacing(8);
  top->addWidget(lbl_Title, 1);

  grid_General = new QGridLayout;
  grid_General->setHorizontalSpacing(2);
  grid_General->setVerticalSpacing(3);
  grid_General->setColumnStretch(1, 1);

  lbl_WarningsHeading = Heading("Warnings and Errors");
  warningsRule_ = Rule();
  txt_Warnings = new QPlainTextEdit;
  txt_Warnings->setReadOnly(true);
  txt_Warnings->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  txt_Warnings->setFixedHeight(7 * fontMetrics().lineSpacing());

  btn_History = new QPushButton("History...");
  // Without a loader the button is hidden for good; with one, A_LoadUnitInformation still decides
  // whether it is enabled.
  btn_History->setVisible(bool(loadHistory_));
  btn_OK = new PictureButton("OK", true);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addSpacing(6);
  layout->addWidget(Heading("General Device Information"));
  QFrame* generalRule = Rule();
  layout->addWidget(generalRule);
  layout->addLayout(grid_General);
  layout->addSpacing(6);
  layout->addWidget(lbl_WarningsHeading);
  layout->addWidget(warningsRule_);
  layout->addWidget(txt_Warnings);
  layout->addLayout(ButtonRow({btn_History, btn_OK}));
  // The height follows the content; the width stays that of the dialog.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  // The space left for the content: margins of 10 on each side would give 460 - 10 - 10 = 440.
  rowsWidth_ = kWidth - layout->contentsMargins().left() - layout->contentsMargins().right();
  // The layout takes its width from its contents, so fixing these widgets holds the dialog at
  // kWidth. The casts give the braced list the single element type the loop needs.
  for (QWidget* w : {static_cast<QWidget*>(generalRule), static_cast<QWidget*>(lbl_WarningsHeading),
                     warningsRule_, static_cast<QWidget*>(txt_Warnings)}) {
    w->setFixedWidth(rowsWidth_);
  }

  connect(btn_History, &QPushButton::clicked, this, &frmUnitInfo::showHistory);
  connect(btn_OK, &QAbstractButton::clicked, this, &QDialog::accept);
}

void frmUnitInfo::showHistory() {
  frmHistory history(loadHistory_, unit_, unitTitle_, this);
  history.exec();
}

void frmUnitInfo::A_LoadUnitInformation(const DevicePtr& unit) {
  const int32_t type = unit->propDeviceType();
  // Without an image loader the picture label stays blank but keeps its place.
  if (loadProductImage_) loadProductImage_(*img_Product, type);
  const QString title = Latin1(DeviceTypeName(type)) + " Device Information";
  setWindowTitle(title);
  lbl_Title->setText(title);
  // The filter keeps both values as the unit gives them; OneLine is applied just to the title
  // text.
  unit_.serialNumber = unit->propSerialNumber();
  unit_.unitId = unit->propUnitID();
  unitTitle_ = Latin1(DeviceTypeName(type)) + " " + OneLine(unit_.serialNumber) + " (unit ID " +
               OneLine(unit_.unitId) + ")";
  // A unit known by neither would be shown the history of every unit.
  btn_History->setEnabled(!unit_.serialNumber.empty() || !unit_.unitId.empty());

  std::vector<std::string> labels;
  std::vector<std::string> values;
  unit->AGetGeneralUnitInfo(labels, values);
  std::vector<QLabel*> shownValues;
  int labelWidth = 0;
  for (size_t i = 0; i < labels.size(); ++i) {
    auto* label = new QLabel(OneLine(labels[i]) + ": ");
    auto* value = new QLabel;
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The width left for values is known after the last label is measured, so the tip holds the
    // full text until the second loop. The labels set the number of rows: a missing value is shown
    // empty, a surplus one is dropped.
    value->setToolTip(i < values.size() ? OneLine(values[i]) : QString());
    const int row = static_cast<int>(i);
    grid_General->addWidget(label, row, 0, Qt::AlignLeft | Qt::AlignTop);
    grid_General->addWidget(value, row, 1, Qt::AlignLeft | Qt::AlignTop);
    labelWidth = std::max(labelWidth, label->sizeHint().width());
    shownValues.push_back(value);
  }
  // A value stays on its row: what does not fit ends in "…", the whole value is its tip.
  const int valueWidth = rowsWidth_ - labelWidth - grid_General->horizontalSpacing();
  for (QLabel* value : shownValues) {
    value->setText(value->fontMetrics().elidedText(value->toolTip(), Qt::ElideRight, valueWidth));
    // A value shown whole needs no tip, so a remaining tip means the text was cut.
    if (value->text() == value->toolTip()) value->setToolTip({});
  }

  std::vector<std::string> warnings;
  std::vector<std::string> errors;
  unit->AGetWarningsAndErrors(warnings, errors);
  const std::string text = WarningsAndErrorsText(warnings, errors);
  txt_Warnings->setPlainText(Latin1(text));
  // The heading, rule and text box appear or vanish together, and adjustSize then fits the height
  // to what is left.
  const bool any = !text.empty();
  lbl_WarningsHeading->setVisible(any);
  warningsRule_->setVisible(any);
  txt_Warnings->setVisible(any);
  adjustSize();
}

void frmUnitInfo::ShowModal() {
  exec();
}

}  // namespace qv::ui
