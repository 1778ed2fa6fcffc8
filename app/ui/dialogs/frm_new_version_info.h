// frmNewVersionInfo, " New Application Download": the links to a newer release of this program,
// opened through the desktop on the configured web domain; a link the desktop cannot open is
// shown in a message box, for the user to open by hand.
#pragma once

#include <QDialog>

#include <string>

#include "app_state.h"
#include "prompts.h"
#include "views.h"

namespace qv::ui {

class LinkLabel;
class PictureButton;

class frmNewVersionInfo final : public QDialog, public NewVersionInfoView {
  Q_OBJECT

 public:
  frmNewVersionInfo(const AppState& state, Desktop& desktop, Prompts& prompts,
                    QWidget* parent = nullptr);
  void A_LoadInformation(const std::string& infoURL, const std::string& downloadURL) override;
  void ShowModal() override;

  LinkLabel* lbl_InfoLink;
  LinkLabel* lbl_DownloadLink;
  PictureButton* btn_OK;

 private:
  void openLink(const std::string& path);

  const AppState& state_;
  Desktop& desktop_;
  Prompts& prompts_;
  std::string infoPath_;
  std::string downloadPath_;
};

}  // namespace qv::ui
