/*
 * Shows a welcome text with two links, a guide link and a help icon, which both lead to
 * BtnHelpClick. Both links live in one rich-text label, so their look cannot be changed
 * separately: LinkHovered records which one the pointer is over and ShowGuideText writes the whole
 * text again. The constructor calls ShowGuideText once for the first display.
 */
#include "frm_first_time_help.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "app_folders.h"
#include "picture_button.h"
#include "pictures.h"
#include "theme.h"
#include "version_number.h"

namespace qv::ui {

namespace {

// The plain paragraph and the guide text wrap at this same width in pixels, so their edges line
// up.
constexpr int kTextWidth = 440;

QLabel* Paragraph(QWidget* parent, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setFixedWidth(kTextWidth);
  return label;
}

}  // namespace

// The events object is held by reference and must outlive the dialog.
frmFirstTimeHelp::frmFirstTimeHelp(FirstTimeHelpEvents& events, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), events_(events) {
  setObjectName("frmFirstTimeHelp");
  setWindowTitle("QV Firmware Update Utility");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(22, 20, 22, 16);
  layout->setSpacing(10);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  auto* head = new QHBoxLayout;
  head->setSpacing(14);
  auto* icon = new QLabel(this);
  icon->setPixmap(ProgramPicture());
  head->addWidget(icon, 0, Qt::AlignTop);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  auto* heading = new QLabel("Installation Complete!", this);
  heading->setObjectName("heading");
  QFont big = heading->font();
  big.setBold(true);
  big.setPointSizeF(big.pointSizeF() * 1.6);
  heading->setFont(big);
  SetTextColour(*heading, kAccentColour);
  titles->addWidget(heading);
  auto* version = new QLabel(
      "QV Firmware Update Utility Version " + QString::fromStdString(ProgramVersionString()), this);
  version->setObjectName("versionLine");
  SetTextColour(*version, kMutedTextColour);
  titles->addWidget(version);
  head->addLayout(titles, 1);
  layout->addLayout(head);
  layout->addSpacing(4);

  layout->addWidget(Paragraph(
      this,
      "The QV Firmware Update Utility has been successfully installed on your computer! This "
      "application has been designed to help you keep your Veltrane Instruments devices up to "
      "date with the latest firmware releases."));

  guide_ = new QLabel(this);
  guide_->setObjectName("guideText");
  guide_->setTextFormat(Qt::RichText);
  guide_->setWordWrap(true);
  guide_->setFixedWidth(kTextWidth);
  // Links by mouse only, so the Enter key always reaches the form.
  guide_->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  connect(guide_, &QLabel::linkHovered, this, &frmFirstTimeHelp::LinkHovered);
  // The link's name is ignored, because either link opens the same help.
  connect(guide_, &QLabel::linkActivated, this, [this] { events_.BtnHelpClick(); });
  layout->addWidget(guide_);
  ShowGuideText();

  auto* ok = new PictureButton("OK", true, this);
  ok->setObjectName("okButton");
  connect(ok, &PictureButton::clicked, this, &QDialog::accept);
  layout->addWidget(ok, 0, Qt::AlignRight);
}

// ShowGuideText puts this colour into the link's style, so it is current only after the text has
// been rebuilt.
QColor frmFirstTimeHelp::linkColour() const {
  return overGuide_ ? kLinkHoverColour : kLinkColour;
}

// The label reports an empty link when the pointer leaves, which clears both flags and restores
// the normal cursor.
void frmFirstTimeHelp::LinkHovered(const QString& link) {
  overGuide_ = link == "guide";
  overHelpIcon_ = link == "help";
  if (link.isEmpty())
    guide_->unsetCursor();
  else
    guide_->setCursor(FingerCursor());
  ShowGuideText();
}

// The icon is an image file named in the HTML; hovering swaps "Help.png" for "HelpH.png".
void frmFirstTimeHelp::ShowGuideText() {
  const QString iconFile = QString::fromStdString(GetAppFolder(AppFolderGraphics)) + "/Icons/" +
                           (overHelpIcon_ ? "HelpH" : "Help") + ".png";
  // Without the file the link shows "(?)", so it can still be seen and clicked.
  const QString helpIcon = QFileInfo::exists(iconFile)
                               ? QString("<img src=\"%1\" style=\"vertical-align: middle\">")
                                     .arg(iconFile.toHtmlEscaped())
                               : QString("(?)");
  // Both values go in with one arg call: a "%1" inside the icon's path is then left alone, where
  // chained calls would replace it.
  guide_->setText(
      QString("Before using this utility we recommend you read the "
              "<a href=\"guide\" style=\"color: %1; text-decoration: underline\">Quick Help "
              "Guide</a> to familiarize yourself with the program's features and controls. You "
              "can also access this quick-help guide by clicking on the help icon "
              "<a href=\"help\">%2</a> which appears in the upper right corner of the "
              "application's main window.")
          .arg(linkColour().name(), helpIcon));
}

void frmFirstTimeHelp::keyPressEvent(QKeyEvent* event) {
  // Handled here so that Enter closes the dialog even when the OK button has no focus.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace qv::ui
