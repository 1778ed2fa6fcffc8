/*
 * Shows a prompt as a modal Qt box and turns the button the user chose back into a MsgAnswer.
 * MsgBox cleans up the text, builds the box from the two mapping helpers, then waits in exec until
 * it is answered. Button sets and icons the helpers do not list fall back to a lone OK button and
 * to no icon.
 */
#include "message_boxes.h"

#include <QApplication>
#include <QMessageBox>

#include "shown_text.h"

namespace qv::ui {

namespace {

QMessageBox::StandardButtons Buttons(MsgButtons buttons) {
  switch (buttons) {
    case MsgButtons::OKCancel:
      return QMessageBox::Ok | QMessageBox::Cancel;
    case MsgButtons::YesNo:
    case MsgButtons::YesNoDefaultNo:
      return QMessageBox::Yes | QMessageBox::No;
    case MsgButtons::YesNoCancel:
      return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    default:
      return QMessageBox::Ok;
  }
}

QMessageBox::Icon Icon(MsgIcon icon) {
  switch (icon) {
    case MsgIcon::Information:
      return QMessageBox::Information;
    case MsgIcon::Question:
      return QMessageBox::Question;
    case MsgIcon::Warning:
      return QMessageBox::Warning;
    case MsgIcon::Error:
      return QMessageBox::Critical;
    default:
      return QMessageBox::NoIcon;
  }
}

}  // namespace

MsgAnswer MessageBoxes::MsgBox(const std::string& text, MsgButtons buttons, MsgIcon icon,
                               const std::string& title) {
  QString message = Latin1(text);
  message.replace("\r\n", "\n");
  // A box without a title of its own carries the program's name.
  QMessageBox box(Icon(icon), title.empty() ? QString("QV Firmware Update Utility") : Latin1(title),
                  message, Buttons(buttons), QApplication::activeWindow());
  // Without this Qt guesses the format, and text that looks like markup would be rendered instead
  // of shown as written.
  box.setTextFormat(Qt::PlainText);
  // The two Yes/No kinds show the same buttons and differ only here: Enter then answers No.
  if (buttons == MsgButtons::YesNoDefaultNo) box.setDefaultButton(QMessageBox::No);
  switch (box.exec()) {
    case QMessageBox::Yes:
      return MsgAnswer::Yes;
    case QMessageBox::No:
      return MsgAnswer::No;
    case QMessageBox::Cancel:
      return MsgAnswer::Cancel;
    default:
      // Ok has no case of its own and lands here too; for a yes/no question the fallback is the
      // refusal.
      return IsYesNoQuestion(buttons) ? MsgAnswer::No : MsgAnswer::OK;
  }
}

}  // namespace qv::ui
