// A version builder over fresh program folders, with source files in a temporary folder.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "prompts.h"
#include "temp_dir.h"
#include "version_builder.h"

namespace qv::test {

// Members are public so that tables of cases can act on the fixture.
class BuilderTest : public AppFoldersTest {
 public:
  void SetUp() override;

  // Writes a source file and returns its path.
  std::string Source(const std::string& name, const std::string& content = "data");
  // Entries of a QV-3310 release 8 "Beta" that pass every test without a question: two
  // applications (the first also the boot file), a script, a plain file and the default
  // finalization.
  void FillValid();
  // Builds, saving under outDir_ (the chosen file's name is ignored).
  BuildResult BuildToOut();
  std::vector<std::string> BoxTexts() const;
  std::vector<std::string> BoxTitles() const;
  // A new builder and prompts that have shown nothing.
  void Reset();

  using AppFoldersTest::temp_;
  ScriptedPrompts prompts_;
  std::unique_ptr<clsVersionBuilder> builder_ = std::make_unique<clsVersionBuilder>(prompts_);
  std::string outDir_;
};

// The entries of an archive, name and content, in archive order.
std::vector<std::pair<std::string, std::string>> ArchiveContents(const std::string& archive);

}  // namespace qv::test
