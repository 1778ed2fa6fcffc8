// A label (text or picture) that can be clicked and tells when the mouse enters or leaves it:
// the rows' pictures, the help icon, the new-version banner and the links. Given a focus policy,
// it takes Enter and Space as a click and shows the focus with a dotted frame.
#pragma once

#include <QLabel>

namespace qv::ui {

class ClickableLabel final : public QLabel {
  Q_OBJECT

 public:
  using QLabel::QLabel;

 signals:
  void clicked();
  void hovered(bool inside);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent*) override { emit hovered(true); }
  void leaveEvent(QEvent*) override { emit hovered(false); }

 private:
  bool pressed_ = false;
};

}  // namespace qv::ui
