/*
 * Checks which links the new version dialog offers and what it does with a click. Each test sets
 * the web domain in an AppState, loads two paths and clicks; a recording desktop notes the
 * addresses it is asked to open, and scripted prompts collect the boxes. The dialog combines
 * domain and path itself, so the tests cover both good pairs and ones it must refuse.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "frm_new_version_info.h"
#include "link_label.h"

namespace qv::ui {
namespace {

// Whether the text is drawn in this colour (the darkest pixels of the picture are the text's).
bool DrawnIn(QWidget& widget, const QColor& colour) {
  // Looks for an exact match and stops at the first. Smoothed edges of letters have blended
  // colours, so at least one pixel must carry the full text colour.
  const QImage picture = widget.grab().toImage();
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      if (picture.pixelColor(x, y) == colour) return true;
    }
  }
  return false;
}

// Documents and web pages go into one list, which keeps their order but not which kind each was.
// An address is noted even when urlResult reports a failure.
class RecordingDesktop final : public Desktop {
 public:
  OpenResult OpenDocument(const std::string& path) override {
    opened.push_back(path);
    return OpenResult::Success;
  }
  OpenResult OpenUrl(const std::string& url) override {
    opened.push_back(url);
    return urlResult;
  }
  std::vector<std::string> opened;
  OpenResult urlResult = OpenResult::Success;
};

TEST(NewVersionInfo, EmptyPathsGreyTheirLinksAndTheOthersOpenOnTheDomain) {
  AppState state;
  state.WebUpdateDomain = "www.veltrane.com";
  struct Case {
    std::string info;
    std::string download;
    std::vector<std::string> opened;
  };
  const std::vector<Case> cases = {
      {"/qvupdate/news.html",
       "/qvupdate/setup.exe",
       {"https://www.veltrane.com/qvupdate/news.html",
        "https://www.veltrane.com/qvupdate/setup.exe"}},
      {"", "/qvupdate/setup.exe", {"https://www.veltrane.com/qvupdate/setup.exe"}},
      {"/qvupdate/news.html", "", {"https://www.veltrane.com/qvupdate/news.html"}},
  };
  for (const Case& c : cases) {
    RecordingDesktop desktop;
    ScriptedPrompts prompts;
    frmNewVersionInfo dialog(state, desktop, prompts);
    EXPECT_EQ(dialog.windowTitle(), " New Application Download");
    dialog.A_LoadInformation(c.info, c.download);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Both links are clicked, greyed or not: a disabled one must add nothing to the list. The
    // information link goes first, which is the order the expected lists have.
    for (LinkLabel* link : {dialog.lbl_InfoLink, dialog.lbl_DownloadLink}) {
      const bool empty = (link == dialog.lbl_InfoLink ? c.info : c.download).empty();
      EXPECT_EQ(link->isEnabled(), !empty);
      EXPECT_TRUE(DrawnIn(*link, empty ? QColor(120, 120, 120) : QColor(84, 109, 184)));
      QTest::mouseClick(link, Qt::LeftButton);
    }
    EXPECT_EQ(desktop.opened, c.opened);
  }
}

TEST(NewVersionInfo, APathThatCouldLeaveTheDomainIsNotOffered) {
  AppState state;
  state.WebUpdateDomain = "www.veltrane.com";
  RecordingDesktop desktop;
  ScriptedPrompts prompts;
  frmNewVersionInfo dialog(state, desktop, prompts);
  // Directly after a domain, text up to an @ reads as user information and what follows as the
  // host, so the first path would lead to another host. The others have a second leading slash, a
  // space and a backslash.
  for (const std::string path : {"@elsewhere.example/setup.exe", "//elsewhere.example/setup.exe",
                                 "/qvupdate/setup exe", "/qvupdate\\setup.exe"}) {
    // The good download path goes along each time to show that one refused path does not disable
    // the other link.
    dialog.A_LoadInformation(path, "/qvupdate/setup.exe");
    EXPECT_FALSE(dialog.lbl_InfoLink->isEnabled()) << path;
    EXPECT_TRUE(dialog.lbl_DownloadLink->isEnabled()) << path;
  }
  // A domain that would not pass the web check offers no link at all.
  state.WebUpdateDomain = "user@elsewhere.example";
  dialog.A_LoadInformation("/qvupdate/news.html", "/qvupdate/setup.exe");
  EXPECT_FALSE(dialog.lbl_InfoLink->isEnabled());
  EXPECT_FALSE(dialog.lbl_DownloadLink->isEnabled());
  // A plain HTTP mirror only with the user's permission, as in the web check.
  state.WebUpdateDomain = "http://mirror.lan";
  // The order matters: the loop ends with permission given, so the link is enabled for the click
  // below.
  for (const bool allowed : {false, true}) {
    state.AllowPlainHttp = allowed;
    dialog.A_LoadInformation("/qvupdate/news.html", "");
    EXPECT_EQ(dialog.lbl_InfoLink->isEnabled(), allowed);
  }
  QTest::mouseClick(dialog.lbl_InfoLink, Qt::LeftButton);
  // The domain brings its own scheme here, which must stay and not get https put before it.
  EXPECT_EQ(desktop.opened, std::vector<std::string>{"http://mirror.lan/qvupdate/news.html"});
}

// A link the desktop cannot open is not lost: the box names it, for the user to open by hand.
TEST(NewVersionInfo, ALinkTheDesktopCannotOpenIsShownInABox) {
  AppState state;
  state.WebUpdateDomain = "www.veltrane.com";
  for (const OpenResult result :
       {OpenResult::Success, OpenResult::NoAssociation, OpenResult::OtherFailure}) {
    RecordingDesktop desktop;
    desktop.urlResult = result;
    ScriptedPrompts prompts;
    frmNewVersionInfo dialog(state, desktop, prompts);
    dialog.A_LoadInformation("", "/qvupdate/setup.exe");
    QTest::mouseClick(dialog.lbl_DownloadLink, Qt::LeftButton);
    // A success raises no box and either kind of failure exactly one, so boxes()[0] below exists
    // only after a failure.
    ASSERT_EQ(prompts.boxes().size(), result == OpenResult::Success ? 0u : 1u);
    if (result == OpenResult::Success) continue;
    EXPECT_EQ(prompts.boxes()[0].title, "Unable to Open Web Page");
    EXPECT_EQ(prompts.boxes()[0].text,
              "The web page https://www.veltrane.com/qvupdate/setup.exe could not be opened on "
              "this computer. Please open it in a web browser.");
  }
}

}  // namespace
}  // namespace qv::ui
