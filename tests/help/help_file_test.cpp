// The help icon through the controller and the program's own desktop services: what the user is
// told when the guide is missing or nothing on the desktop opens it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include <QByteArray>

#include "controller_bed.h"
#include "desktop_services.h"

namespace qv::test {
namespace {

// Replaces the controller of the base fixture with one that uses the real desktop services but
// takes its other parts from the test bed. PATH points to an empty folder during each test, so no
// program that opens files or links can be found there.
class HelpFileTest : public ControllerBed {
 protected:
  void SetUp() override {
    ControllerBed::SetUp();
    // No launcher either, should the tests run on a desktop platform.
    emptyPath_ = temp_.str() + "/no-programs";
    std::filesystem::create_directories(emptyPath_);
    savedPath_ = qgetenv("PATH");
    qputenv("PATH", emptyPath_.c_str());
    ControllerEnvironment env =
        MakeControllerEnvironment(state_, prompts_, clock_, ports_, &ftdi_, &views_);
    env.desktop = &desktop_services_;
    env.now = [this] { return now_; };
    controller_ = std::make_unique<clsQVUpdate>(std::move(env));
  }
  void TearDown() override {
    // PATH belongs to the whole process, so it is put back for the tests that run later.
    qputenv("PATH", savedPath_);
    ControllerBed::TearDown();
  }
  static std::string Guide() { return GetAppFolder(AppFolderHelp) + "/QV Update Help.pdf"; }

  ui::DesktopServices desktop_services_;
  std::string emptyPath_;
  QByteArray savedPath_;
};

TEST_F(HelpFileTest, FailuresTellWhatToDo) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string text;
    std::string title;
  };
  const std::string guide = Guide();
  // The order matters because the cases share one Help folder: the second puts a directory in the
  // guide's place, and the third has to remove it before it can write the file.
  const std::vector<Case> cases{
      {"Help folder without the guide", [] {}, "The file " + guide + " could not be found!",
       "Help File Not Found"},
      {"a folder in the guide's place", [&] { std::filesystem::create_directories(guide); },
       "The file " + guide + " could not be found!", "Help File Not Found"},
      {"nothing on the desktop opens PDF files",
       [&] {
         std::filesystem::remove(guide);
         temp_.write("install/Help/QV Update Help.pdf", "%PDF-1.4\n");
       },
       "The file " + guide +
           " is not associated with an application. Please install a PDF viewer and try again!",
       "Error opening PDF File"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    // Clears the boxes of the case before, so the count of one below covers this click alone.
    prompts_ = ScriptedPrompts();
    controller_->BtnHelpClick();
    ASSERT_EQ(prompts_.boxes().size(), 1u);
    EXPECT_EQ(prompts_.boxes()[0].text, c.text);
    EXPECT_EQ(prompts_.boxes()[0].title, c.title);
  }
}

TEST_F(HelpFileTest, UnreadableGuideIsAccessDenied) {
  // Permission bits do not stop root from reading, so the denial could not be provoked.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  const std::string guide = temp_.write("install/Help/QV Update Help.pdf", "%PDF-1.4\n");
  std::filesystem::permissions(guide, std::filesystem::perms::none);
  prompts_ = ScriptedPrompts();
  controller_->BtnHelpClick();
  ASSERT_EQ(prompts_.boxes().size(), 1u);
  EXPECT_EQ(prompts_.boxes()[0].text, "Access is denied to the file " + Guide());
  EXPECT_EQ(prompts_.boxes()[0].title, "Access Denied");
}

// The address with a blank in it is refused as such, while the well-formed one fails because no
// program is there to open it. The two results must stay distinct.
TEST_F(HelpFileTest, WebLinks) {
  EXPECT_EQ(desktop_services_.OpenUrl("https://www.veltrane.com/ bad"), OpenResult::OtherFailure);
  EXPECT_EQ(desktop_services_.OpenUrl("https://www.veltrane.com/qvupdate.html"),
            OpenResult::NoAssociation);
}

}  // namespace
}  // namespace qv::test
