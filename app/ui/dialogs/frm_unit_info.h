// frmUnitInfo: what is known of one connected unit: its picture and name, its general
// information as label and value rows, and its warnings and errors when it has any.
#pragma once

#include <QDialog>

#include <functional>

#include "frm_history.h"
#include "views.h"

class QLabel;
class QGridLayout;
class QPlainTextEdit;
class QPushButton;

namespace qv::ui {

class PictureButton;

// Puts a device type's product picture into a picture control (the product-picture store's
// A_LoadProductImage).
using ProductImageLoader = std::function<void(QLabel& control, int32_t deviceType)>;

class frmUnitInfo final : public QDialog, public UnitInfoView {
  Q_OBJECT

 public:
  // With a history loader the dialog also shows the unit's update history on request.
  explicit frmUnitInfo(QWidget* parent = nullptr, ProductImageLoader loadProductImage = {},
                       HistoryLoader loadHistory = {});
  void A_LoadUnitInformation(const DevicePtr& unit) override;
  void ShowModal() override;

  QLabel* img_Product;
  QLabel* lbl_Title;
  QGridLayout* grid_General;  // one row of label and value per item
  QLabel* lbl_WarningsHeading;
  QPlainTextEdit* txt_Warnings;
  QPushButton* btn_History;  // only with a history loader and a unit that has an identity
  PictureButton* btn_OK;

 private:
  void showHistory();

  ProductImageLoader loadProductImage_;
  HistoryLoader loadHistory_;
  HistoryFilter unit_;  // the unit's serial number and unit ID
  QString unitTitle_;
  QWidget* warningsRule_;
  int rowsWidth_;
};

// The warnings and errors as the dialog shows them: "Warning: " or "Error: " before each, CR LF
// after each.
std::string WarningsAndErrorsText(const std::vector<std::string>& warnings,
                                  const std::vector<std::string>& errors);

}  // namespace qv::ui
