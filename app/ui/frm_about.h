// frmAbout: the program's name and version.
#pragma once

#include <QDialog>

namespace qv::ui {

class frmAbout final : public QDialog {
  Q_OBJECT

 public:
  explicit frmAbout(QWidget* parent = nullptr);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace qv::ui
