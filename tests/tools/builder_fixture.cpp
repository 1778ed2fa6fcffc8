/*
 * Fills in a version builder, runs its build against a temporary output folder and reads back what
 * was written or shown. SetUp must run before BuildToOut, as it makes the folder the save callback
 * answers with. The prompts record the boxes that the text and title lists are taken from.
 */
#include "builder_fixture.h"

#include <filesystem>

#include "archive.h"
#include "text.h"

namespace fs = std::filesystem;

namespace qv::test {

void BuilderTest::SetUp() {
  AppFoldersTest::SetUp();
  outDir_ = temp_.str() + "/out";
  fs::create_directories(outDir_);
}

std::string BuilderTest::Source(const std::string& name, const std::string& content) {
  return temp_.write("src/" + name, content);
}

void BuilderTest::FillValid() {
  // The order matters: choosing a device type empties the files, and adding files clears the boot
  // file and the statements, so those two come last.
  builder_->ChooseSetupDatVersion(kSetupDatVersion1);
  builder_->ChooseDeviceType("QV-3310");
  builder_->ChooseIDCode("0001");
  builder_->SetReleaseNumber("8");
  builder_->SetReleaseType("Beta");
  builder_->AddSetupFiles({Source("3310R102A.X", "app A"), Source("3310R105B.X", "app B"),
                           Source("TESTS.APF", "script"), Source("readme.txt", "notes file")});
  builder_->ChooseBootFile("3310R102A.X");
  builder_->LoadDefaultFinalization();
}

BuildResult BuilderTest::BuildToOut() {
  return builder_->Build([this](const std::string&, const std::string&) {
    return std::optional<std::string>(outDir_ + "/anything.zip");
  });
}

void BuilderTest::Reset() {
  prompts_ = ScriptedPrompts();
  builder_ = std::make_unique<clsVersionBuilder>(prompts_);
}

std::vector<std::string> BuilderTest::BoxTexts() const {
  std::vector<std::string> texts;
  for (const auto& box : prompts_.boxes()) texts.push_back(box.text);
  return texts;
}

std::vector<std::string> BuilderTest::BoxTitles() const {
  std::vector<std::string> titles;
  for (const auto& box : prompts_.boxes()) titles.push_back(box.title);
  return titles;
}

std::vector<std::pair<std::string, std::string>> ArchiveContents(const std::string& archive) {
  std::vector<std::pair<std::string, std::string>> contents;
  std::string names, error;
  // The first read only lists the names; the second unpacks into a folder that lives until the
  // return. An unreadable archive records a test failure and gives an empty list.
  if (!A_ReadArchive(archive, "", names, error, true)) {
    ADD_FAILURE() << error;
    return contents;
  }
  const TempDir folder;
  std::string all;
  if (!A_ReadArchive(archive, folder.str(), all, error, false)) ADD_FAILURE() << error;
  for (const std::string& name : Split(names, kCrLf)) {
    contents.emplace_back(name, ReadFile(folder.str() + "/" + name));
  }
  return contents;
}

}  // namespace qv::test
