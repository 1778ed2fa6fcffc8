// frmVersionSelect, "Firmware Version Selector": the versions that suit one unit, one entry per
// version; OK (or a double click) gives the unit the chosen version and selects it for update.
#pragma once

#include <QDialog>

#include <memory>
#include <vector>

#include "prompts.h"
#include "views.h"

class QLabel;
class QListWidget;
class QListWidgetItem;

namespace qv::ui {

class PictureButton;

class frmVersionSelect final : public QDialog, public VersionSelectView {
  Q_OBJECT

 public:
  explicit frmVersionSelect(Prompts& prompts, QWidget* parent = nullptr);
  void A_LoadUnitAndFirmwareDetails(
      const DevicePtr& unit, const std::vector<std::shared_ptr<clsFirmVersion>>& versions) override;
  void ShowModal() override;

  void done(int result) override;

  QLabel* lbl_Unit;  // which unit the choice is for
  QListWidget* list_Versions;
  PictureButton* btn_OK;
  PictureButton* btn_Cancel;

 private:
  void choose();

  Prompts& prompts_;
  DevicePtr unit_;
  std::vector<std::shared_ptr<clsFirmVersion>> versions_;
};

}  // namespace qv::ui
