/*
 * Builds a fixed-size dialog from the program's picture, title and version, closed by its OK
 * button or by Enter.
 */
#include "frm_about.h"

#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "picture_button.h"
#include "pictures.h"
#include "theme.h"
#include "version_number.h"

namespace qv::ui {

frmAbout::frmAbout(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
  setObjectName("frmAbout");
  setWindowTitle("About");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(28, 22, 28, 16);
  layout->setSpacing(8);
  // The layout keeps the dialog at its size hint, so it follows the font and the picture and
  // cannot be resized by hand.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  auto* icon = new QLabel(this);
  icon->setPixmap(ProgramPicture());
  layout->addWidget(icon, 0, Qt::AlignHCenter);
  auto* title = new QLabel("Veltrane Instruments Firmware Update Utility", this);
  title->setObjectName("title");
  QFont big = title->font();
  big.setBold(true);
  // Scaled from the default font rather than set outright, so the title follows the system's text
  // size.
  big.setPointSizeF(big.pointSizeF() * 1.3);
  title->setFont(big);
  SetTextColour(*title, kAccentColour);
  layout->addWidget(title, 0, Qt::AlignHCenter);
  auto* version = new QLabel("Version " + QString::fromStdString(ProgramVersionString()), this);
  version->setObjectName("versionLine");
  version->setAlignment(Qt::AlignCenter);
  SetTextColour(*version, kMutedTextColour);
  layout->addWidget(version);
  layout->addSpacing(8);

  auto* ok = new PictureButton("OK", true, this);
  ok->setObjectName("okButton");
  connect(ok, &PictureButton::clicked, this, &QDialog::accept);
  layout->addWidget(ok, 0, Qt::AlignHCenter);
}

// Enter closes the form whichever control has the focus.
void frmAbout::keyPressEvent(QKeyEvent* event) {
  // Key_Return is the main key and Key_Enter the keypad's; other keys, such as Escape, keep
  // QDialog's handling.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace qv::ui
