// A button drawn as one of the program's picture tiles: the word's picture, its "H" picture while
// the mouse is over it (when the button has hover pictures) and its "X" picture when disabled.
// Without the pictures it draws its word on a plain tile, so it stays usable. Alt with the word's
// mnemonic letter clicks it, and so do Enter and Space while it has the focus.
#pragma once

#include <QPushButton>
#include <QString>

namespace qv::ui {

class PictureButton final : public QPushButton {
  Q_OBJECT

 public:
  PictureButton(const QString& word, bool hoverPictures, QWidget* parent = nullptr);
  QSize sizeHint() const override;
  // The key of the picture shown now ("OK", "OKH", "OKX").
  QString pictureKey() const;
  // The word with its mnemonic marked ("E&xit").
  static QString MnemonicText(const QString& word);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QString word_;
  bool hoverPictures_;
  bool hovered_ = false;
};

}  // namespace qv::ui
