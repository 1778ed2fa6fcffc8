/*
 * Offers two links whose paths come from A_LoadInformation and whose domain is read from the
 * shared settings whenever it is needed. A_LoadInformation has to run before ShowModal, since it
 * sets the paths and decides which links are enabled. A click goes through openLink, which tests
 * domain and path, joins them into one address and hands it to the desktop. The state, desktop and
 * prompts are held by reference and must outlive the dialog.
 */
#include "frm_new_version_info.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "dialog_parts.h"
#include "link_label.h"
#include "picture_button.h"
#include "pictures.h"
#include "web_address.h"

namespace qv::ui {

frmNewVersionInfo::frmNewVersionInfo(const AppState& state, Desktop& desktop, Prompts& prompts,
                                     QWidget* parent)
    : QDialog(parent), state_(state), desktop_(desktop), prompts_(prompts) {
  setWindowTitle(" New Application Download");
  auto* icon = new QLabel;
  icon->setPixmap(
      IconPicture("Info").scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  auto* text = new QLabel(
      "A newer software version is available for download! You have the choice to view more "
      "information on this new software or download the new software immediately. Note: be sure "
      "to close this program before installing the new software!");
  text->setWordWrap(true);
  text->setFixedWidth(380);
  auto* top = new QHBoxLayout;
  top->addWidget(icon, 0, Qt::AlignTop);
  top->addSpacing(8);
  top->addWidget(text, 1);

  lbl_InfoLink = new LinkLabel("Click here to go to the software information webpage");
  lbl_DownloadLink = new LinkLabel("Click here to download the new application software");
  auto* links = new QVBoxLayout;
  links->setContentsMargins(48, 4, 0, 4);
  links->setSpacing(8);
  links->addWidget(lbl_InfoLink, 0, Qt::AlignLeft);
  links->addWidget(lbl_DownloadLink, 0, Qt::AlignLeft);

  btn_OK = new PictureButton("OK", true);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(links);
  layout->addLayout(ButtonRow({btn_OK}));
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // The handlers read the path members at the click, not now, so paths loaded after construction
  // are the ones opened.
  connect(lbl_InfoLink, &LinkLabel::clicked, this, [this] { openLink(infoPath_); });
  connect(lbl_DownloadLink, &LinkLabel::clicked, this, [this] { openLink(downloadPath_); });
  connect(btn_OK, &QAbstractButton::clicked, this, &QDialog::accept);
}

void frmNewVersionInfo::A_LoadInformation(const std::string& infoURL,
                                          const std::string& downloadURL) {
  infoPath_ = infoURL;
  downloadPath_ = downloadURL;
  // A path that could lead off the domain is offered no more than an empty one.
  const bool domainUsable = WebDomainProblem(state_.WebUpdateDomain, state_.AllowPlainHttp).empty();
  // The domain counts for both links but each path for its own: a refused information path still
  // leaves a good download link enabled.
  lbl_InfoLink->setEnabled(domainUsable && IsSafeWebPath(infoURL));
  lbl_DownloadLink->setEnabled(domainUsable && IsSafeWebPath(downloadURL));
}

void frmNewVersionInfo::openLink(const std::string& path) {
  // The state is a reference, so its domain may have changed since the links were enabled. The
  // same test therefore runs again here, and a failure opens nothing.
  if (!WebDomainProblem(state_.WebUpdateDomain, state_.AllowPlainHttp).empty() ||
      !IsSafeWebPath(path)) {
    return;
  }
  const std::string url = WebUrl(state_.WebUpdateDomain, path);
  if (desktop_.OpenUrl(url) != OpenResult::Success) {
    prompts_.MsgBox("The web page " + url +
                        " could not be opened on this computer. Please open it in a web browser.",
                    MsgButtons::OK, MsgIcon::Warning, "Unable to Open Web Page");
  }
}

void frmNewVersionInfo::ShowModal() {
  exec();
}

}  // namespace qv::ui
