// frmManualUnitLocate, "Manual Device Location": guides the user step by step (device type, port,
// power off, Find, power on); Find raises LocateDeviceClick to the controller.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "views.h"

class QComboBox;
class QLabel;

namespace qv::ui {

class PictureButton;

class frmManualUnitLocate final : public QDialog, public ManualLocateView {
  Q_OBJECT

 public:
  // The device behind "COM" + n, shown beside each port's name; empty when none stands for it.
  using PortPath = std::function<std::string(int32_t number)>;
  explicit frmManualUnitLocate(ManualLocateEvents& events, const PortPath& portPath = {},
                               QWidget* parent = nullptr);
  void ShowModal() override;
  void Hide() override;

  QComboBox* cbo_DeviceType;
  QComboBox* cbo_Port;
  QWidget* step2;
  QWidget* steps3And4;
  PictureButton* btn_Find;
  PictureButton* btn_Cancel;
};

}  // namespace qv::ui
