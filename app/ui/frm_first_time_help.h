// frmFirstTimeHelp: the welcome shown once after installation, with the program's version and the
// way to the quick-help guide.
#pragma once

#include <QDialog>

#include "views.h"

class QLabel;

namespace qv::ui {

class PictureButton;

class frmFirstTimeHelp final : public QDialog, public FirstTimeHelpView {
  Q_OBJECT

 public:
  frmFirstTimeHelp(FirstTimeHelpEvents& events, QWidget* parent = nullptr);

  void ShowModal() override { exec(); }

  // The colour the "Quick Help Guide" link is drawn in now.
  QColor linkColour() const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void LinkHovered(const QString& link);
  void ShowGuideText();

  FirstTimeHelpEvents& events_;
  QLabel* guide_ = nullptr;
  bool overGuide_ = false;
  bool overHelpIcon_ = false;
};

}  // namespace qv::ui
