/*
 * Checks the welcome and about windows through their child widgets, found by object name. The
 * tests read label texts, raise link signals or send keys and clicks, then look at the texts, the
 * dialog result and the events recorded by the fixture. Artwork is present unless a test switches
 * it off before building its window.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "frm_about.h"
#include "frm_first_time_help.h"
#include "picture_button.h"
#include "version_number.h"
#include "window_fixture.h"

namespace qv::test {
namespace {

class WelcomeAboutTest : public WindowTest {};

// Joins the texts of all labels below the form. The newline after each one keeps a searched phrase
// from matching across two labels.
QString Texts(const QWidget& form) {
  QString all;
  for (const QLabel* label : form.findChildren<QLabel*>()) all += label->text() + "\n";
  return all;
}

TEST_F(WelcomeAboutTest, WelcomeTextsAndLinks) {
  ui::frmFirstTimeHelp welcome(events_);
  const QString texts = Texts(welcome);
  EXPECT_TRUE(texts.contains("Installation Complete!"));
  EXPECT_TRUE(texts.contains("QV Firmware Update Utility Version " +
                             QString::fromStdString(ProgramVersionString())));
  EXPECT_TRUE(
      texts.contains("The QV Firmware Update Utility has been successfully installed on "
                     "your computer! This application has been designed to help you keep "
                     "your Veltrane Instruments devices up to date with the latest "
                     "firmware releases."));
  QLabel& guide = *welcome.findChild<QLabel*>("guideText");
  EXPECT_TRUE(guide.text().contains("Before using this utility we recommend you read the "));
  EXPECT_TRUE(
      guide.text().contains("which appears in the upper right corner of the "
                            "application's main window."));

  EXPECT_EQ(welcome.linkColour(), QColor(84, 109, 184));
  // The colour must also reach the label's HTML, where name() writes it as hex: (84, 109, 184)
  // becomes #546db8.
  EXPECT_TRUE(guide.text().contains(QColor(84, 109, 184).name()));
  // The signal is raised directly, so no mouse movement or text layout is involved. An empty link,
  // as sent further down, is how Qt reports that the pointer has left a link.
  emit guide.linkHovered("guide");
  EXPECT_EQ(welcome.linkColour(), QColor(213, 45, 31));
  EXPECT_TRUE(guide.text().contains(QColor(213, 45, 31).name()));
  emit guide.linkHovered("help");
  EXPECT_TRUE(guide.text().contains("HelpH.png"));
  emit guide.linkHovered("");
  EXPECT_EQ(welcome.linkColour(), QColor(84, 109, 184));
  EXPECT_FALSE(guide.text().contains("HelpH.png"));

  emit guide.linkActivated("guide");
  emit guide.linkActivated("help");
  // Both links raise the same event, so two activations leave two equal entries.
  EXPECT_EQ(events_.raised, (std::vector<std::string>{"Help", "Help"}));
}

TEST_F(WelcomeAboutTest, EnterOrOKClosesTheWelcome) {
  // A new dialog for each pass, since the first one has already been closed with a result.
  for (bool useEnter : {true, false}) {
    ui::frmFirstTimeHelp welcome(events_);
    welcome.show();
    ASSERT_TRUE(welcome.isVisible());
    if (useEnter) {
      // Key_Return is the main Enter key; the about test uses Key_Enter, the one on the keypad.
      QTest::keyClick(&welcome, Qt::Key_Return);
    } else {
      QTest::mouseClick(welcome.findChild<ui::PictureButton*>("okButton"), Qt::LeftButton);
    }
    EXPECT_FALSE(welcome.isVisible()) << useEnter;
    EXPECT_EQ(welcome.result(), QDialog::Accepted);
  }
}

TEST_F(WelcomeAboutTest, AboutShowsNameAndVersionAndClosesOnEnter) {
  ui::frmAbout about;
  EXPECT_EQ(about.findChild<QLabel*>("title")->text(),
            "Veltrane Instruments Firmware Update Utility");
  EXPECT_EQ(about.findChild<QLabel*>("versionLine")->text(),
            "Version " + QString::fromStdString(ProgramVersionString()));
  about.show();
  // The key goes to the button here, while the welcome test sends it to the dialog itself.
  QTest::keyClick(about.findChild<ui::PictureButton*>("okButton"), Qt::Key_Enter);
  EXPECT_FALSE(about.isVisible());
  EXPECT_EQ(about.result(), QDialog::Accepted);
}

TEST_F(WelcomeAboutTest, WelcomeWithoutPicturesStillNamesTheHelpIcon) {
  UseArtwork(false);
  ui::frmFirstTimeHelp welcome(events_);
  // With no icon to show, the text has to carry "(?)" in its place.
  EXPECT_TRUE(welcome.findChild<QLabel*>("guideText")->text().contains("(?)"));
}

}  // namespace
}  // namespace qv::test
