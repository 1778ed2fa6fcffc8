/*
 * Lets the user edit the program number and title of one application file, with the file's name
 * shown as a fixed label. The caller fills the fields with A_LoadSettings, runs the dialog, then
 * reads them with A_GetSettings. Nothing is written back on OK; the widgets' text is the only
 * state, so a caller that wants Cancel to discard the edits must skip the read.
 */
#include "frm_version_builder_edit.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "number.h"
#include "qt_paths.h"
#include "shown_text.h"

namespace qv {

frmVersionBuilderEdit::frmVersionBuilderEdit(QWidget* parent)
    : QDialog(parent),
      lbl_FileName(new QLabel(this)),
      txt_FileNumber(new QLineEdit(this)),
      txt_FileTitle(new QLineEdit(this)) {
  setWindowTitle("Edit File Properties");
  setObjectName("frmVersionBuilderEdit");
  lbl_FileName->setObjectName("lbl_FileName");
  txt_FileNumber->setObjectName("txt_FileNumber");
  txt_FileTitle->setObjectName("txt_FileTitle");
  QFont bold = lbl_FileName->font();
  bold.setBold(true);
  lbl_FileName->setFont(bold);
  txt_FileTitle->setMinimumWidth(280);

  auto* form = new QFormLayout;
  form->addRow("File:", lbl_FileName);
  form->addRow("Program number:", txt_FileNumber);
  form->addRow("Title:", txt_FileTitle);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
}

void frmVersionBuilderEdit::A_LoadSettings(const std::string& FileName, int32_t FileNumber,
                                           const std::string& FileDescriptions) {
  // The name is a path and goes through the file system's encoding, while the title is Latin-1.
  lbl_FileName->setText(FromPath(FileName));
  txt_FileNumber->setText(QString::number(FileNumber));
  txt_FileTitle->setText(ui::Latin1(FileDescriptions));
}

void frmVersionBuilderEdit::A_GetSettings(int32_t& FileNumber,
                                          std::string& FileDescriptions) const {
  // The field has no validator, so LeadingInt32 can receive any typed text, including none.
  FileNumber = LeadingInt32(ui::Bytes(txt_FileNumber->text()));
  FileDescriptions = ui::Bytes(txt_FileTitle->text());
}

}  // namespace qv
