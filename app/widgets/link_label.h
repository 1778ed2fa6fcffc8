// A line of text that acts as a link: the pointing hand over it, clicked with the mouse or with
// Space/Enter when it has the focus. Disabled, it is drawn grey and does nothing.
#pragma once

#include <QColor>
#include <QLabel>

namespace qv::ui {

class LinkLabel final : public QLabel {
  Q_OBJECT

 public:
  explicit LinkLabel(const QString& text, QWidget* parent = nullptr);
  // The colour of the text while the link is enabled.
  void setLinkColor(const QColor& color);
  QColor shownColor() const;

 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void applyColor();
  QColor color_;
};

}  // namespace qv::ui
