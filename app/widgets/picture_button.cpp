/*
 * Paints a push button from pictures instead of the style. enterEvent() and leaveEvent() keep
 * hovered_ and request a repaint; paintEvent() then draws the picture that pictureKey() names for
 * the current state, or a plain tile with the word, and the focus ring last. Clicks and the
 * shortcut stay with the base class, which takes the shortcut from the button's text.
 */
#include "picture_button.h"

#include <QEnterEvent>
#include <QKeySequence>
#include <QPainter>

#include "pictures.h"

namespace qv::ui {
namespace {
constexpr QSize kTileSize(84, 68);
}

PictureButton::PictureButton(const QString& word, bool hoverPictures, QWidget* parent)
    : QPushButton(parent), word_(word), hoverPictures_(hoverPictures) {
  // The text carries the mnemonic (the button's shortcut); the picture shows the word.
  setText(MnemonicText(word));
  setAccessibleName(word);
  // "Exit" is set as "E&xit", which gives the tooltip "Exit (Alt+X)"; an empty word has no
  // mnemonic and gets no tooltip.
  const QString keys = QKeySequence::mnemonic(text()).toString(QKeySequence::NativeText);
  if (!keys.isEmpty()) setToolTip(word + " (" + keys + ")");
  setFocusPolicy(Qt::StrongFocus);
  // Enter clicks the focused button in any window, not only in a dialog.
  setAutoDefault(true);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString PictureButton::MnemonicText(const QString& word) {
  if (word == "Exit") return "E&xit";
  if (word == "OK") return "&OK";
  if (word.isEmpty()) return word;
  return "&" + word;
}

QSize PictureButton::sizeHint() const {
  // Measured on the plain picture, so hovering or disabling does not change the size.
  const QPixmap picture = ButtonPicture(word_);
  return picture.isNull() ? kTileSize : picture.size();
}

QString PictureButton::pictureKey() const {
  // Disabled wins over hover: "OK" gives "OKX" even under the mouse.
  if (!isEnabled()) return word_ + "X";
  if (hoverPictures_ && hovered_) return word_ + "H";
  return word_;
}

void PictureButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QPixmap picture = ButtonPicture(pictureKey());
  if (!picture.isNull()) {
    painter.drawPixmap(0, 0, picture);
  } else {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(0xC3CCDA));
    painter.setBrush(isEnabled() ? QColor(0xFFFFFF) : QColor(0xEEF0F3));
    // The half-pixel insets centre the outline on pixels: a width of 84 runs from 0.5 to 83.5.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.setPen(isEnabled() ? QColor(0x1F2A3A) : QColor(0xA3A9B2));
    painter.drawText(rect(), Qt::AlignCenter, word_);
  }
  if (hasFocus()) {
    painter.setPen(QPen(QColor(0x546DB8), 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(3.5, 3.5, -4.5, -5.5), 6, 6);
  }
}

void PictureButton::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  update();
  QPushButton::enterEvent(event);
}

void PictureButton::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QPushButton::leaveEvent(event);
}

}  // namespace qv::ui
