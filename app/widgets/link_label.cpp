/*
 * Both setLinkColor() and a change of the enabled state end in applyColor(), which derives the
 * style sheet and the cursor from color_ and isEnabled(). Mouse releases and key presses meet in
 * clicked(), the one signal a user of the label needs.
 */
#include "link_label.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include "pictures.h"

namespace qv::ui {
namespace {
const QColor kLinkBlue(84, 109, 184);
const QColor kDisabledGrey(120, 120, 120);
}  // namespace

LinkLabel::LinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setCursor(FingerCursor());
  setFocusPolicy(Qt::StrongFocus);
  QFont underlined = font();
  underlined.setUnderline(true);
  setFont(underlined);
  setLinkColor(kLinkBlue);
}

void LinkLabel::setLinkColor(const QColor& color) {
  // Kept even while disabled, so that enabling the label brings this colour back.
  color_ = color;
  applyColor();
}

QColor LinkLabel::shownColor() const {
  return isEnabled() ? color_ : kDisabledGrey;
}

void LinkLabel::applyColor() {
  // A style sheet colour holds for the disabled state too, where the style would otherwise pick
  // the palette's disabled text colour.
  setStyleSheet(QString("QLabel { color: %1; }").arg(shownColor().name()));
  if (isEnabled()) {
    setCursor(FingerCursor());
  } else {
    unsetCursor();
  }
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  // A release after dragging off the label is not a click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    emit clicked();
  }
  QLabel::mouseReleaseEvent(event);
}

void LinkLabel::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
      event->key() == Qt::Key_Enter) {
    emit clicked();
    // Skipping the base class leaves the key accepted, so Enter does not go on to a dialog's
    // default button.
    return;
  }
  QLabel::keyPressEvent(event);
}

void LinkLabel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::EnabledChange) applyColor();
  QLabel::changeEvent(event);
}

}  // namespace qv::ui
