/*
 * Draws a button from a picture chosen by its word and its enabled and hover state, or paints a
 * plain tile with the word when there is no picture. The enter and leave events set hovered_ and
 * request a repaint, and paintEvent picks the key anew.
 */
#include "picture_button.h"

#include <QEnterEvent>
#include <QPainter>

#include "pictures.h"

namespace qv::ui {
namespace {
constexpr QSize kTileSize(84, 68);
}

PictureButton::PictureButton(const QString& word, bool hoverPictures, QWidget* parent)
    : QAbstractButton(parent), word_(word), hoverPictures_(hoverPictures) {
  setText(word);
  setAccessibleName(word);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize PictureButton::sizeHint() const {
  // The size comes from the plain picture in every state, so hovering or disabling never moves the
  // layout.
  const QPixmap picture = ButtonPicture(word_);
  return picture.isNull() ? kTileSize : picture.size();
}

QString PictureButton::pictureKey() const {
  // Disabled wins over hover: "OK" gives "OKX" when disabled, "OKH" under the pointer.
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
    // Half a pixel inwards puts the one-pixel outline on whole pixels, so it stays sharp.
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
  QAbstractButton::enterEvent(event);
}

void PictureButton::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}

}  // namespace qv::ui
