/*
 * Checks that the options form shows the settings in an AppState and writes the user's changes
 * back. Simple choices reach the state on the click itself, while the typed domain and the public
 * key are checked first, when the focus leaves the domain field or on OK. A refused entry raises a
 * box and leaves the setting as it was. Each test sets the state before Open, works the form's
 * widgets, then compares the state, the boxes and the fields.
 */
#include <gtest/gtest.h>

#include <QRadioButton>
#include <QTest>

#include "frm_options.h"
#include "link_label.h"
#include "picture_button.h"

namespace qv::ui {
namespace {

class RecordingOptionsEvents final : public OptionsEvents {
 public:
  void BtnShowErrorLogClick() override { calls.push_back("ShowErrorLog"); }
  void BtnManageDBClick() override { calls.push_back("ManageDB"); }
  std::vector<std::string> calls;
};

class Options : public ::testing::Test {
 protected:
  Options() { SetDefaultSettings(state_); }
  // Builds a new form from the current state and drops any earlier one, so a test can change
  // settings and open again. References to an earlier form's widgets end there.
  frmOptions& Open() {
    form_ = std::make_unique<frmOptions>(state_, events_, prompts_);
    form_->Show();
    // The focus tests need an active window, as widgets get no keyboard focus without one. EXPECT
    // is used because ASSERT cannot stand in a function that returns a value.
    EXPECT_TRUE(QTest::qWaitForWindowActive(form_.get()));
    return *form_;
  }
  // Types into the domain field after choosing "Other", then moves the focus on.
  void TypeDomainAndLeave(const QString& text) {
    // The field is disabled until "Other" is chosen and could not take the focus before that.
    form_->opt_Domain->button(2)->click();
    form_->txt_Domain->setFocus(Qt::MouseFocusReason);
    form_->txt_Domain->setText(text);
    // Moving the focus away is what starts the check; the events are then processed so that a
    // focus handed back to the field has arrived before the test looks.
    form_->chk_AutoUpdate->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
  }
  std::vector<std::string> BoxTitles() const {
    std::vector<std::string> titles;
    for (const auto& box : prompts_.boxes()) titles.push_back(box.title);
    return titles;
  }

  AppState state_;
  RecordingOptionsEvents events_;
  ScriptedPrompts prompts_;
  // Declared last so that it is destroyed first, before the state, events and prompts it was
  // given.
  std::unique_ptr<frmOptions> form_;
};

TEST_F(Options, OptionsShowTheSettingsAndNoneForAValueOutsideTheirRange) {
  struct Case {
    int32_t autoWebUpdate;
    int32_t versionSelect;
    int checkedWeb;
    int checkedVersion;
  };
  // A button group reports -1 when none of its buttons is checked, which is what 5 and 7 must
  // give.
  for (const Case c : {Case{0, 1, 0, 1}, Case{2, 0, 2, 0}, Case{5, 7, -1, -1}}) {
    state_.AutoWebUpdate = c.autoWebUpdate;
    state_.VersionSelect = c.versionSelect;
    Open();
    EXPECT_EQ(form_->opt_WebUpdate->checkedId(), c.checkedWeb) << c.autoWebUpdate;
    EXPECT_EQ(form_->opt_VersionSelect->checkedId(), c.checkedVersion) << c.versionSelect;
  }
  // Until the user picks one.
  form_->opt_WebUpdate->button(1)->click();
  EXPECT_EQ(state_.AutoWebUpdate, 1);
  form_->opt_VersionSelect->button(0)->click();
  EXPECT_EQ(state_.VersionSelect, 0);
}

TEST_F(Options, EveryClickIsStoredAtOnce) {
  state_.AutoLocateDevices = true;
  state_.AutoUpdate = false;
  state_.WarnBeforeExperimental = true;
  state_.UpdateInParallel = false;
  Open();
  EXPECT_TRUE(form_->chk_AutoLocateDevices->isChecked());
  EXPECT_FALSE(form_->chk_UpdateInParallel->isChecked());
  // OK is never pressed in this test, so each change must come from the click alone.
  form_->chk_AutoLocateDevices->click();
  form_->chk_AutoUpdate->click();
  form_->chk_WarnBeforeExperimental->click();
  form_->chk_UpdateInParallel->click();
  EXPECT_FALSE(state_.AutoLocateDevices);
  EXPECT_TRUE(state_.AutoUpdate);
  EXPECT_FALSE(state_.WarnBeforeExperimental);
  EXPECT_TRUE(state_.UpdateInParallel);
  form_->opt_WebUpdate->button(0)->click();
  EXPECT_EQ(state_.AutoWebUpdate, 0);
}

TEST_F(Options, TheDomainSettingChoosesItsOption) {
  struct Case {
    std::string domain;
    int option;
    QString field;
  };
  // The first domain has outer spaces and mixed case and still selects option 0, so neither counts
  // in the comparison. The field shows text for "Other" only.
  for (const Case& c : {Case{"  WWW.Veltrane.COM ", 0, ""}, Case{"mirror.veltrane.com", 1, ""},
                        Case{"fw.example.org", 2, "fw.example.org"}}) {
    state_.WebUpdateDomain = c.domain;
    Open();
    EXPECT_EQ(form_->opt_Domain->checkedId(), c.option) << c.domain;
    EXPECT_EQ(form_->txt_Domain->isEnabled(), c.option == 2) << c.domain;
    EXPECT_EQ(form_->txt_Domain->text(), c.field) << c.domain;
  }
}

TEST_F(Options, TheFixedDomainsAreStoredAndOtherStartsFromTheSetting) {
  state_.WebUpdateDomain = "fw.example.org";
  Open();
  form_->opt_Domain->button(1)->click();
  EXPECT_EQ(state_.WebUpdateDomain, kMirrorWebUpdateDomain);
  EXPECT_FALSE(form_->txt_Domain->isEnabled());
  EXPECT_TRUE(form_->txt_Domain->text().isEmpty());
  // "Other" takes over the domain in force, here the mirror just chosen, and choosing it changes
  // nothing in the state by itself.
  form_->opt_Domain->button(2)->click();
  EXPECT_TRUE(form_->txt_Domain->isEnabled());
  EXPECT_EQ(form_->txt_Domain->text(), kMirrorWebUpdateDomain);
  EXPECT_EQ(state_.WebUpdateDomain, kMirrorWebUpdateDomain);
  form_->opt_Domain->button(0)->click();
  EXPECT_EQ(state_.WebUpdateDomain, kDefaultWebUpdateDomain);
}

TEST_F(Options, TheDomainFieldIsCheckedWhenTheFocusLeavesIt) {
  struct Case {
    QString typed;
    std::string stored;  // "" : refused, the setting stays "old.example.com"
    std::vector<std::string> boxes;
  };
  // 9996 letters and ".com" make 10000 characters, which must be stored uncut.
  const std::string longDomain = std::string(9996, 'a') + ".com";
  // Outer spaces are trimmed, while case, slash and backslash stay. A space inside gives two
  // boxes, but a text of spaces alone is empty after trimming and counts as an invalid URL. The
  // last case has its bad character after 10000 good ones, so the check must reach the end.
  const std::vector<Case> cases = {
      {"  Mirror-2.Example.COM/QV\\fw  ", "Mirror-2.Example.COM/QV\\fw", {}},
      {QString::fromStdString(longDomain), longDomain, {}},
      {"my_site.com", "", {"Invalid Character"}},
      {"my site.com", "", {"Spaces not allowed", "Invalid Character"}},
      {"", "", {"Invalid URL"}},
      {"   ", "", {"Invalid URL"}},
      {QString::fromStdString(std::string(10000, 'b') + "_"), "", {"Invalid Character"}},
  };
  for (const Case& c : cases) {
    state_.WebUpdateDomain = "old.example.com";
    Open();
    TypeDomainAndLeave(c.typed);
    // Cut to 40 characters so that a failure does not print the long domains in full.
    const std::string label = c.typed.left(40).toStdString();
    EXPECT_EQ(BoxTitles(), c.boxes) << label;
    if (c.boxes.empty()) {
      EXPECT_EQ(state_.WebUpdateDomain, c.stored) << label;
      EXPECT_EQ(form_->txt_Domain->text().toStdString(), c.stored) << label;
    } else {
      // After a refusal the old domain is back in the field, selected and focused, ready to be
      // typed over.
      EXPECT_EQ(state_.WebUpdateDomain, "old.example.com") << label;
      EXPECT_EQ(form_->txt_Domain->text(), "old.example.com") << label;
      EXPECT_EQ(form_->txt_Domain->selectedText(), "old.example.com") << label;
      EXPECT_TRUE(form_->txt_Domain->hasFocus()) << label;
    }
    // Replaced in place, since the form refers to this object; otherwise the next case would count
    // these boxes too.
    prompts_ = ScriptedPrompts();
  }
}

TEST_F(Options, TheBoxesNameTheCharacterInLowerCase) {
  state_.WebUpdateDomain = "old.example.com";
  Open();
  TypeDomainAndLeave("Bad Name.com");
  ASSERT_EQ(prompts_.boxes().size(), 2u);
  EXPECT_EQ(prompts_.boxes()[0].text, "Please enter a domain name with no spaces!");
  // The three spaces are the refused space itself between the two of the sentence.
  EXPECT_EQ(prompts_.boxes()[1].text, "The character   is not valid in domain names");
  prompts_ = ScriptedPrompts();
  TypeDomainAndLeave("A_B.com");
  ASSERT_EQ(prompts_.boxes().size(), 1u);
  EXPECT_EQ(prompts_.boxes()[0].text, "The character _ is not valid in domain names");
}

TEST_F(Options, OkChecksAnEditFirstAndStaysOpenWhenItFails) {
  state_.WebUpdateDomain = "old.example.com";
  Open();
  form_->opt_Domain->button(2)->click();
  form_->txt_Domain->setText("bad_domain.com");
  // A click made by code does not move the focus, so it is OK itself that must check the edit.
  form_->btn_OK->click();
  EXPECT_EQ(BoxTitles(), std::vector<std::string>{"Invalid Character"});
  EXPECT_TRUE(form_->isVisible());
  form_->txt_Domain->setText("good.example.com");
  form_->btn_OK->click();
  EXPECT_EQ(state_.WebUpdateDomain, "good.example.com");
  EXPECT_FALSE(form_->isVisible());
}

TEST_F(Options, AStoredDomainThatWouldNotPassNeverHoldsTheDialog) {
  state_.WebUpdateDomain = "legacy_host.example.com";
  Open();
  // The underscore in the stored domain would be refused if typed, but nothing was edited, so OK
  // must close without checking it.
  form_->btn_OK->click();
  EXPECT_TRUE(prompts_.boxes().empty());
  EXPECT_FALSE(form_->isVisible());
}

TEST_F(Options, OkKeepsOnlyPublicKeysThatRead) {
  const std::string key = "RWQ821R830CMsPdws4BAINqShGDPW3ZkX4OD8afzxFTWo21YajleMeyO";
  Open();
  // The first 30 characters are only part of the key and must be refused, with the form left open.
  form_->txt_PublicKey->setText(QString::fromStdString(key.substr(0, 30)));
  form_->btn_OK->click();
  EXPECT_EQ(BoxTitles(), std::vector<std::string>{"Invalid public key"});
  EXPECT_TRUE(form_->isVisible());
  EXPECT_TRUE(state_.WebUpdatePublicKey.empty());

  // Spaces around a pasted key are removed before it is stored.
  form_->txt_PublicKey->setText(QString::fromStdString(" " + key + " "));
  form_->btn_OK->click();
  EXPECT_FALSE(form_->isVisible());
  EXPECT_EQ(state_.WebUpdatePublicKey, key);
}

TEST_F(Options, TheLinksRaiseTheirEvents) {
  Open();
  // The links are labels without a click() of their own, so real mouse events are sent.
  QTest::mouseClick(form_->lbl_ManageDB, Qt::LeftButton);
  QTest::mouseClick(form_->lbl_ShowErrorLog, Qt::LeftButton);
  EXPECT_EQ(events_.calls, (std::vector<std::string>{"ManageDB", "ShowErrorLog"}));
}

}  // namespace
}  // namespace qv::ui
