// frmOptions, "Firmware Update Options": edits the settings in AppState directly, every click
// taking effect at once; OK only hides it. Its two links are the controller's business.
#pragma once

#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QWidget>

#include <string>
#include <vector>

#include "app_state.h"
#include "frm_history.h"
#include "prompts.h"
#include "views.h"

namespace qv::ui {

class LinkLabel;
class PictureButton;

class frmOptions final : public QWidget, public OptionsView {
  Q_OBJECT

 public:
  // With a history loader the dialog also links to the update history of all units.
  frmOptions(AppState& state, OptionsEvents& events, Prompts& prompts, QWidget* parent = nullptr,
             HistoryLoader loadHistory = {});
  void Show() override;
  void Hide() override;

  // The controls, named as the user sees them, for the tests and the screenshots.
  QButtonGroup* opt_WebUpdate;
  QButtonGroup* opt_Domain;
  QButtonGroup* opt_VersionSelect;
  QLineEdit* txt_Domain;
  QLineEdit* txt_PublicKey;
  QCheckBox* chk_AutoLocateDevices;
  QCheckBox* chk_AutoUpdate;
  QCheckBox* chk_WarnBeforeExperimental;
  QCheckBox* chk_UpdateInParallel;
  LinkLabel* lbl_ManageDB;
  LinkLabel* lbl_ShowErrorLog;
  LinkLabel* lbl_ShowHistory;  // only with a history loader
  PictureButton* btn_OK;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void fillControls();
  void domainOptionClicked(int index);
  // Checks the domain field and stores it; false (field reverted, text selected) on a failure.
  bool checkDomainField();
  bool checkPublicKeyField();
  // OK and the close box: an edit of the field not yet checked is checked first.
  void leave();

  AppState& state_;
  Prompts& prompts_;
  bool checking_ = false;
};

// The check of a domain typed by the user (already trimmed of spaces): the message boxes to show,
// in order; none when the text may be stored.
struct DomainComplaint {
  std::string title;
  std::string text;
};
std::vector<DomainComplaint> CheckDomainText(const std::string& trimmed);

}  // namespace qv::ui
