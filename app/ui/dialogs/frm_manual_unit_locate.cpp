/*
 * Builds a dialog that reveals its steps one at a time: choosing a device type shows the port row,
 * and choosing a port shows the row with Find. Both lists start with nothing chosen, so Find comes
 * into view after both hold a value. Find passes the two choices to the events object, which must
 * outlive the dialog because the click handler keeps a reference to it. Find does not close the
 * dialog; Cancel or a call to Hide does.
 */
#include "frm_manual_unit_locate.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "device_types.h"
#include "dialog_parts.h"
#include "picture_button.h"
#include "shown_text.h"

namespace qv::ui {
namespace {
constexpr int kPorts = 16;
}

frmManualUnitLocate::frmManualUnitLocate(ManualLocateEvents& events, const PortPath& portPath,
                                         QWidget* parent)
    : QDialog(parent) {
  setWindowTitle("Manual Device Location");
  QLabel* heading = Heading("Please follow the steps below to locate your device");

  cbo_DeviceType = new QComboBox;
  for (int32_t type = kDeviceQV3310; type <= kDeviceQV3360; ++type) {
    cbo_DeviceType->addItem(Latin1(DeviceTypeDescription(type)));
  }
  cbo_Port = new QComboBox;
  for (int n = 1; n <= kPorts; ++n) {
    // The controller is told the name alone; the list shows the device behind it too.
    const QString name = QString("COM %1").arg(n);
    // An empty std::function throws when called, so without a path lookup the port is listed by
    // its bare name.
    const std::string path = portPath ? portPath(n) : std::string();
    cbo_Port->addItem(path.empty() ? name : name + "  (" + QString::fromStdString(path) + ")",
                      name);
  }
  for (QComboBox* list : {cbo_DeviceType, cbo_Port}) {
    // A combo box selects its first item as it is filled; -1 undoes that, so the placeholder shows
    // and the user has to choose.
    list->setCurrentIndex(-1);
    list->setPlaceholderText("(choose)");
    list->setMinimumContentsLength(30);
  }

  auto* step1 = new QWidget;
  auto* step1Layout = new QHBoxLayout(step1);
  step1Layout->setContentsMargins(0, 0, 0, 0);
  step1Layout->addWidget(new QLabel("Step 1)  Select the device type:"));
  step1Layout->addStretch();
  step1Layout->addWidget(cbo_DeviceType);

  step2 = new QWidget;
  auto* step2Layout = new QHBoxLayout(step2);
  step2Layout->setContentsMargins(0, 0, 0, 0);
  step2Layout->addWidget(new QLabel("Step 2)  Select how is it connected to the PC: "));
  step2Layout->addStretch();
  step2Layout->addWidget(cbo_Port);

  btn_Find = new PictureButton("Find", false);
  steps3And4 = new QWidget;
  auto* steps = new QGridLayout(steps3And4);
  steps->setContentsMargins(0, 0, 0, 0);
  steps->addWidget(new QLabel("Step 3)"), 0, 0, Qt::AlignTop);
  auto* powerOff = new QLabel(
      "Ensure the device is connected as specified above and switch the power to the device off.");
  powerOff->setWordWrap(true);
  steps->addWidget(powerOff, 0, 1, 1, 3);
  steps->addWidget(new QLabel("Step 4)  Click "), 1, 0);
  steps->addWidget(btn_Find, 1, 1);
  steps->addWidget(new QLabel("and then immediately switch the device on."), 1, 2);
  steps->setColumnStretch(3, 1);

  btn_Cancel = new PictureButton("Cancel", false);

  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(10);
  layout->addWidget(heading);
  layout->addWidget(step1);
  layout->addWidget(step2);
  layout->addWidget(steps3And4);
  layout->addLayout(ButtonRow({btn_Cancel}));
  // The fixed size follows the layout, so the dialog grows as the hidden steps appear.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  step2->hide();
  steps3And4->hide();

  connect(cbo_DeviceType, &QComboBox::activated, step2, &QWidget::show);
  connect(cbo_Port, &QComboBox::activated, steps3And4, &QWidget::show);
  connect(btn_Find, &QAbstractButton::clicked, this, [this, &events] {
    // Index 0 is sent as 1, so the numbers match the list order. The port comes from the item
    // data, "COM 3" for instance, without the path shown beside it.
    events.LocateDeviceClick(cbo_DeviceType->currentIndex() + 1,
                             Bytes(cbo_Port->currentData().toString()));
  });
  connect(btn_Cancel, &QAbstractButton::clicked, this, &QDialog::reject);
}

void frmManualUnitLocate::ShowModal() {
  exec();
}

// Hiding a dialog ends its exec loop, so a waiting ShowModal returns.
void frmManualUnitLocate::Hide() {
  hide();
}

}  // namespace qv::ui
