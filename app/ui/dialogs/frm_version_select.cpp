/*
 * Lists the firmware versions offered for one unit and sets the chosen one on it.
 * A_LoadUnitAndFirmwareDetails keeps the unit and the versions and gives each entry its position,
 * by which choose finds the version again. OK and a double click both lead to choose. Closing
 * drops the unit and the versions, so the dialog has to be loaded anew before each ShowModal.
 */
#include "frm_version_select.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include "dialog_parts.h"
#include "firm_version.h"
#include "picture_button.h"
#include "pictures.h"
#include "qv_device.h"
#include "shown_text.h"
#include "unit_info.h"

namespace qv::ui {
namespace {
// The entry's position in the list handed over, 1..n; the placeholder entry has none (0).
constexpr int kPositionRole = Qt::UserRole;
}  // namespace

frmVersionSelect::frmVersionSelect(Prompts& prompts, QWidget* parent)
    : QDialog(parent), prompts_(prompts) {
  setWindowTitle("Firmware Version Selector");
  lbl_Unit = new QLabel;
  list_Versions = new QListWidget;
  list_Versions->setIconSize(QSize(20, 20));
  list_Versions->setSpacing(1);
  list_Versions->setMinimumSize(340, 200);

  btn_OK = new PictureButton("OK", true);
  btn_Cancel = new PictureButton("Cancel", true);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lbl_Unit);
  layout->addWidget(list_Versions, 1);
  layout->addLayout(ButtonRow({btn_OK, btn_Cancel}));

  connect(btn_OK, &QAbstractButton::clicked, this, &frmVersionSelect::choose);
  connect(list_Versions, &QListWidget::itemDoubleClicked, this, &frmVersionSelect::choose);
  connect(btn_Cancel, &QAbstractButton::clicked, this, &QDialog::reject);
}

// QDialog's accept and reject both end here, the close box included. The list entries stay, but
// without a new load choose finds no unit behind them and reports an error.
void frmVersionSelect::done(int result) {
  // However the dialog closes, it holds on to neither the unit nor the versions.
  unit_.reset();
  versions_.clear();
  QDialog::done(result);
}

void frmVersionSelect::A_LoadUnitAndFirmwareDetails(
    const DevicePtr& unit, const std::vector<std::shared_ptr<clsFirmVersion>>& versions) {
  unit_ = unit;
  versions_ = versions;
  lbl_Unit->setText(unit_ ? OneLine(unit_->propDeviceDescription() + " (Serial # " +
                                    unit_->propSerialNumber() + ")")
                          : QString());
  list_Versions->clear();
  const auto selected = unit_ ? unit_->AGetSelectedFirmware() : nullptr;
  for (size_t i = 0; i < versions_.size(); ++i) {
    const auto& version = versions_[i];
    // A null entry is skipped yet still counted: of {A, null, B}, B gets position 3 and so still
    // leads to versions_[2].
    if (!version) continue;
    auto* entry = new QListWidgetItem(
        ItemIcon(IconPicture(version->prop_ReleaseType().empty() ? "Version" : "VersionX")),
        OneLine(FirmwareDescription(version->prop_ImageNumber(), version->prop_ReleaseType(),
                                    version->prop_VersionDisplayName())),
        list_Versions);
    entry->setData(kPositionRole, static_cast<int>(i + 1));
    // This compares pointers, not contents, so the unit's present choice is preselected if that
    // very object is in the list.
    if (selected && version == selected) list_Versions->setCurrentItem(entry);
  }
  if (list_Versions->count() == 0) {
    auto* none = new QListWidgetItem("No available firmware versions", list_Versions);
    // The placeholder can be selected like any entry; position 0 makes choose refuse it.
    none->setData(kPositionRole, 0);
  }
}

void frmVersionSelect::choose() {
  const QList<QListWidgetItem*> chosen = list_Versions->selectedItems();
  if (chosen.isEmpty()) {
    prompts_.MsgBox("Please select a firmware version", MsgButtons::OK, MsgIcon::Information, "");
    return;
  }
  const int position = chosen.front()->data(kPositionRole).toInt();
  if (position < 1 || position > static_cast<int>(versions_.size()) || !unit_) {
    prompts_.MsgBox("Could not set firmware version due to index out of bounds", MsgButtons::OK,
                    MsgIcon::Error, "");
    return;
  }
  // Both calls on the unit must come before accept, which runs done and so releases unit_ and
  // empties versions_.
  unit_->ASetFirmwareForUpgrade(versions_[static_cast<size_t>(position - 1)], false);
  unit_->propSelectedForUpdate(true);
  accept();
}

void frmVersionSelect::ShowModal() {
  exec();
}

}  // namespace qv::ui
