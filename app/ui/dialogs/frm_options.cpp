/*
 * Copies the settings into controls once, during construction, and writes the user's changes back.
 * Option buttons and check boxes write to the state at the click, while the two text fields are
 * stored after a check. The domain field is checked when the focus leaves it, and by leave if it
 * still holds an unstored edit; the key field is checked by leave alone. OK and the close box both
 * go through leave, which hides the window once the checks pass. The state, events and prompts are
 * held by reference and must outlive the window.
 */
#include "frm_options.h"

#include <QCloseEvent>
#include <QFocusEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include "dialog_parts.h"
#include "link_label.h"
#include "picture_button.h"
#include "shown_text.h"
#include "signed_files.h"
#include "text.h"

namespace qv::ui {
namespace {

// Expects a character already in lower case. The slashes let a folder follow the host name; a
// colon is refused, so neither a scheme nor a port number can be entered.
bool AllowedInDomain(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '/' ||
         c == '\\';
}

// A group of option buttons under a caption; the button ids are the setting's values.
QButtonGroup* AddOptions(QVBoxLayout* frame, const QString& caption, const QStringList& texts) {
  frame->addWidget(Heading(caption));
  auto* group = new QButtonGroup(frame);
  for (int i = 0; i < texts.size(); ++i) {
    auto* option = new QRadioButton(texts[i]);
    // The id is the position in the list, and the click handlers store it as the setting.
    // Reordering the texts would change what an already stored number selects.
    group->addButton(option, i);
    auto* indented = new QHBoxLayout;
    indented->setContentsMargins(12, 0, 0, 0);
    indented->addWidget(option);
    frame->addLayout(indented);
  }
  return group;
}

// Shows the option with this index, or none when the index is not one of them.
void SelectOption(QButtonGroup* group, int index) {
  // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted for
  // the loop. With three options and index 5, the loop then leaves none checked.
  group->setExclusive(false);
  for (QAbstractButton* option : group->buttons()) option->setChecked(group->id(option) == index);
  group->setExclusive(true);
}

}  // namespace

std::vector<DomainComplaint> CheckDomainText(const std::string& trimmed) {
  if (trimmed.empty()) return {{"Invalid URL", "You must enter a valid URL (non-zero length)"}};
  std::vector<DomainComplaint> complaints;
  for (const char original : trimmed) {
    // Lowering the case lets capitals pass the test. The complaint shows the lowered character,
    // while the caller stores the text in the case it was typed.
    const char c = ToLowerAscii(std::string(1, original))[0];
    if (c == ' ')
      complaints.push_back({"Spaces not allowed", "Please enter a domain name with no spaces!"});
    // The scan ends at the first character outside the set, so "a_b*c" is reported for "_" alone.
    // A space is outside the set too: "my site" gives the complaint about spaces and then this
    // one.
    if (!AllowedInDomain(c)) {
      complaints.push_back({"Invalid Character", "The character " + std::string(1, c) +
                                                     " is not valid in domain names"});
      break;
    }
  }
  return complaints;
}

frmOptions::frmOptions(AppState& state, OptionsEvents& events, Prompts& prompts, QWidget* parent,
                       HistoryLoader loadHistory)
    : QWidget(parent, Qt::Dialog), state_(state), prompts_(prompts) {
  setWindowTitle("Firmware Update Options");

  auto* web = new QGroupBox("Web Update Settings");
  auto* webLayout = new QVBoxLayout(web);
  opt_WebUpdate = AddOptions(
      webLayout, "Automatic Web Updates",
      {"Check for new updates on boot (no prompt)", "Ask me if I want to check for updates on boot",
       "Never check the web automatically"});
  webLayout->addSpacing(6);
  opt_Domain =
      AddOptions(webLayout, "Update from Web Domain",
                 {QString("Veltrane Instruments Website (%1)").arg(kDefaultWebUpdateDomain),
                  QString("Mirror Site (%1)").arg(kMirrorWebUpdateDomain), "Other"});
  txt_Domain = new QLineEdit;
  txt_Domain->setAccessibleName("Web domain");
  auto* domainRow = new QHBoxLayout;
  domainRow->setContentsMargins(32, 0, 0, 0);
  domainRow->addWidget(txt_Domain);
  webLayout->addLayout(domainRow);
  webLayout->addSpacing(6);
  webLayout->addWidget(new QLabel("Accept only updates signed with (minisign public keys):"));
  txt_PublicKey = new QLineEdit;
  txt_PublicKey->setAccessibleName("Trusted public keys");
  txt_PublicKey->setPlaceholderText("Empty: signatures are not checked");
  webLayout->addWidget(txt_PublicKey);

  auto* version = new QGroupBox("Version Control Settings");
  auto* versionLayout = new QVBoxLayout(version);
  opt_VersionSelect = AddOptions(
      versionLayout, "Automatic Version Selection",
      {"Select only full production firmware", "Allow interim software to be selected (if newer)"});
  lbl_ManageDB = new LinkLabel("Click here to manage firmware versions");
  versionLayout->addSpacing(4);
  versionLayout->addWidget(lbl_ManageDB, 0, Qt::AlignLeft);

  auto* general = new QGroupBox("General Settings");
  auto* generalLayout = new QVBoxLayout(general);
  chk_AutoLocateDevices =
      new QCheckBox("Automatically search for connected devices when program loads");
  chk_AutoUpdate =
      new QCheckBox("Automatically upgrade devices if newer firmware is available (no prompt)");
  chk_WarnBeforeExperimental =
      new QCheckBox("Warn me before updating a unit with experimental software");
  chk_UpdateInParallel = new QCheckBox("Update all selected devices at the same time");
  lbl_ShowErrorLog = new LinkLabel("Click here to view errors");
  for (QWidget* w :
       std::initializer_list<QWidget*>{chk_AutoLocateDevices, chk_AutoUpdate,
                                       chk_WarnBeforeExperimental, chk_UpdateInParallel}) {
    generalLayout->addWidget(w);
  }
  generalLayout->addSpacing(4);
  generalLayout->addWidget(lbl_ShowErrorLog, 0, Qt::AlignLeft);
  lbl_ShowHistory = new LinkLabel("Click here to view the update history");
  // An empty loader converts to false, which hides the link that would have to call it.
  lbl_ShowHistory->setVisible(bool(loadHistory));
  generalLayout->addWidget(lbl_ShowHistory, 0, Qt::AlignLeft);

  btn_OK = new PictureButton("OK", true);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(web);
  layout->addWidget(version);
  layout->addWidget(general);
  layout->addLayout(ButtonRow({btn_OK}));
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // The handlers connected below react to clicks, which setChecked and setText do not raise, so
  // filling the controls does not write to the state.
  fillControls();

  connect(opt_WebUpdate, &QButtonGroup::idClicked, this,
          [this](int id) { state_.AutoWebUpdate = id; });
  connect(opt_VersionSelect, &QButtonGroup::idClicked, this,
          [this](int id) { state_.VersionSelect = id; });
  connect(opt_Domain, &QButtonGroup::idClicked, this, &frmOptions::domainOptionClicked);
  connect(chk_AutoLocateDevices, &QCheckBox::clicked, this,
          [this](bool on) { state_.AutoLocateDevices = on; });
  connect(chk_AutoUpdate, &QCheckBox::clicked, this, [this](bool on) { state_.AutoUpdate = on; });
  connect(chk_WarnBeforeExperimental, &QCheckBox::clicked, this,
          [this](bool on) { state_.WarnBeforeExperimental = on; });
  connect(chk_UpdateInParallel, &QCheckBox::clicked, this,
          [this](bool on) { state_.UpdateInParallel = on; });
  connect(lbl_ManageDB, &LinkLabel::clicked, this, [&events] { events.BtnManageDBClick(); });
  connect(lbl_ShowErrorLog, &LinkLabel::clicked, this,
          [&events] { events.BtnShowErrorLogClick(); });
  // The handler keeps its own copy of the loader, because the constructor's parameter is gone by
  // the time of a click. The default filter names no unit.
  connect(lbl_ShowHistory, &LinkLabel::clicked, this, [this, loadHistory] {
    frmHistory history(loadHistory, {}, "All units", this);
    history.exec();
  });
  connect(btn_OK, &QAbstractButton::clicked, this, &frmOptions::leave);
  // QLineEdit has no signal that gives the reason for a lost focus, so eventFilter watches the
  // field's events instead.
  txt_Domain->installEventFilter(this);
}

void frmOptions::fillControls() {
  SelectOption(opt_WebUpdate, state_.AutoWebUpdate);
  SelectOption(opt_VersionSelect, state_.VersionSelect);
  chk_AutoLocateDevices->setChecked(state_.AutoLocateDevices);
  chk_AutoUpdate->setChecked(state_.AutoUpdate);
  chk_WarnBeforeExperimental->setChecked(state_.WarnBeforeExperimental);
  chk_UpdateInParallel->setChecked(state_.UpdateInParallel);
  const std::string domain = TrimSpaces(state_.WebUpdateDomain);
  // A domain that matches neither known one counts as "Other", option 2, and is shown in the text
  // field. The comparison ignores case, so the mirror's name in capitals still selects option 1
  // and leaves the field empty and disabled.
  int option = 2;
  if (EqualsNoCase(domain, kDefaultWebUpdateDomain))
    option = 0;
  else if (EqualsNoCase(domain, kMirrorWebUpdateDomain))
    option = 1;
  SelectOption(opt_Domain, option);
  txt_Domain->setEnabled(option == 2);
  txt_Domain->setText(option == 2 ? Latin1(domain) : QString());
  txt_PublicKey->setText(Latin1(state_.WebUpdatePublicKey));
}

void frmOptions::domainOptionClicked(int index) {
  if (index == 2) {
    txt_Domain->setEnabled(true);
    // The field starts from the domain in use. Choosing "Other" changes nothing in the state until
    // an edited text passes checkDomainField.
    txt_Domain->setText(Latin1(state_.WebUpdateDomain));
    return;
  }
  state_.WebUpdateDomain = index == 0 ? kDefaultWebUpdateDomain : kMirrorWebUpdateDomain;
  txt_Domain->setEnabled(false);
  txt_Domain->clear();
}

bool frmOptions::checkDomainField() {
  // The message boxes and setFocus calls below can move the focus. The flag keeps eventFilter from
  // starting a second check inside this one, so it has to be cleared on every way out.
  checking_ = true;
  const std::string trimmed = TrimSpaces(Bytes(txt_Domain->text()));
  if (!txt_Domain->text().isEmpty()) txt_Domain->setText(Latin1(trimmed));
  const auto complaints = CheckDomainText(trimmed);
  for (const auto& box : complaints) {
    prompts_.MsgBox(box.text, MsgButtons::OK, MsgIcon::Warning, box.title);
  }
  const bool good = complaints.empty();
  if (good) {
    state_.WebUpdateDomain = trimmed;
  } else {
    // The refused text is replaced by the last stored domain, so the field again shows what is in
    // use.
    txt_Domain->setText(Latin1(state_.WebUpdateDomain));
    txt_Domain->setFocus(Qt::OtherFocusReason);
    txt_Domain->selectAll();
    // Leaving the field clears its selection after this check: select again once it has left.
    QTimer::singleShot(0, txt_Domain, [this] {
      txt_Domain->setFocus(Qt::OtherFocusReason);
      txt_Domain->selectAll();
    });
  }
  checking_ = false;
  return good;
}

bool frmOptions::eventFilter(QObject* watched, QEvent* event) {
  // Switching to another window, or a message box of our own, is not leaving the field.
  if (watched == txt_Domain && event->type() == QEvent::FocusOut && !checking_ &&
      txt_Domain->isEnabled()) {
    // Another window or a popup, such as the field's context menu, takes the focus for a while
    // without the user being done with the text.
    const auto reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
      checkDomainField();
    }
  }
  // The event goes on to the field even after a failed check, so the focus does leave; the timer
  // set in checkDomainField then brings it back.
  return QWidget::eventFilter(watched, event);
}

void frmOptions::leave() {
  // Only an edit is checked here, so a stored domain that would not pass cannot hold the dialog.
  const bool edited =
      txt_Domain->isEnabled() && TrimSpaces(Bytes(txt_Domain->text())) != state_.WebUpdateDomain;
  // A domain that passed when the focus left already equals the stored one and is not checked
  // twice. A failure here returns before the key field is read, so the user deals with one field
  // at a time.
  if (edited && !checkDomainField()) return;
  if (!checkPublicKeyField()) return;
  hide();
}

// This is where typed keys reach the state, so an edit has no effect before OK or the close box.
// Unlike the domain field, a refused text stays in place, selected for correction.
bool frmOptions::checkPublicKeyField() {
  const std::string keys = TrimSpaces(Bytes(txt_PublicKey->text()));
  if (const std::string problem = ReadTrustedKeys(keys).problem; !problem.empty()) {
    prompts_.MsgBox(problem, MsgButtons::OK, MsgIcon::Warning, "Invalid public key");
    txt_PublicKey->setFocus(Qt::OtherFocusReason);
    txt_PublicKey->selectAll();
    return false;
  }
  state_.WebUpdatePublicKey = keys;
  return true;
}

void frmOptions::closeEvent(QCloseEvent* event) {
  // Accepting the event would hide the window whatever the checks said; ignoring it leaves the
  // decision to leave.
  event->ignore();
  leave();
}

void frmOptions::Show() {
  // If the window is already open behind another, show alone changes nothing, so it is also raised
  // and activated.
  show();
  raise();
  activateWindow();
}

// Unlike leave, this does not check or store the key field.
void frmOptions::Hide() {
  hide();
}

}  // namespace qv::ui
