// The built help guide read back with poppler's tools: every page renders, the pages are A4 and
// numbered, every section of the source is printed on the page the contents give, and every
// picture is in it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>

#include "run_program.h"
#include "temp_dir.h"

namespace qv::test {
namespace {

const std::string kPdf = QV_HELP_PDF;

ProgramResult Poppler(const std::string& tool, const std::vector<std::string>& args) {
  return RunProgram("/usr/bin/" + tool, args);
}

int PageCount() {
  const ProgramResult info = Poppler("pdfinfo", {kPdf});
  std::smatch m;
  if (info.exitCode != 0 || !std::regex_search(info.out, m, std::regex(R"(Pages:\s+(\d+))"))) {
    return -1;
  }
  return std::stoi(m[1]);
}

// The text of one page, with the fonts' ligatures written out as their letters.
std::string PageText(int page) {
  const std::string number = std::to_string(page);
  std::string text = Poppler("pdftotext", {"-layout", "-f", number, "-l", number, kPdf, "-"}).out;
  text = std::regex_replace(text, std::regex("\xEF\xAC\x81"), "fi");
  return std::regex_replace(text, std::regex("\xEF\xAC\x82"), "fl");
}

std::vector<std::string> GuideLines() {
  std::istringstream in(ReadFile(QV_HELP_GUIDE));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The second-level headings of the source, which the contents list.
std::vector<std::string> Sections() {
  std::vector<std::string> sections;
  for (const std::string& line : GuideLines()) {
    if (line.rfind("## ", 0) == 0 && line != "## Contents") sections.push_back(line.substr(3));
  }
  return sections;
}

bool HasLine(const std::string& text, const std::string& wanted) {
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const auto start = line.find_first_not_of(' ');
    if (start != std::string::npos && line.substr(start) == wanted) return true;
  }
  return false;
}

TEST(HelpPdf, EveryPageRendersOnA4) {
  const int pages = PageCount();
  ASSERT_GE(pages, 10) << "the guide has a title page, the contents and its sections";
  EXPECT_LE(pages, 60);
  const ProgramResult info = Poppler("pdfinfo", {kPdf});
  EXPECT_NE(info.out.find("(A4)"), std::string::npos) << info.out;

  TempDir out;
  const ProgramResult render = Poppler("pdftoppm", {"-r", "30", "-png", kPdf, out.str() + "/p"});
  EXPECT_EQ(render.exitCode, 0) << render.err;
  EXPECT_EQ(render.err, "");
  int rendered = 0;
  for (const auto& file : std::filesystem::directory_iterator(out.path())) {
    EXPECT_GT(file.file_size(), 0u) << file.path();
    ++rendered;
  }
  EXPECT_EQ(rendered, pages);
}

TEST(HelpPdf, ContentsGiveEachSectionsPage) {
  const int pages = PageCount();
  ASSERT_GT(pages, 2);
  const std::string contents = PageText(2);
  ASSERT_NE(contents.find("Contents"), std::string::npos) << contents;
  int previous = 0;
  for (const std::string& section : Sections()) {
    SCOPED_TRACE(section);
    std::smatch m;
    const std::regex entry(
        "(^|\\n) *" + std::regex_replace(section, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
        R"( +(\d+) *(\n|$))");
    ASSERT_TRUE(std::regex_search(contents, m, entry)) << contents;
    const int page = std::stoi(m[2]);
    EXPECT_GE(page, previous) << "sections keep their order";
    EXPECT_LE(page, pages);
    EXPECT_TRUE(HasLine(PageText(page), section)) << PageText(page);
    previous = page;
  }
}

TEST(HelpPdf, PagesAfterTheFirstAreNumbered) {
  const int pages = PageCount();
  ASSERT_GT(pages, 1);
  for (int page = 2; page <= pages; ++page) {
    const std::string footer = "Page " + std::to_string(page) + " of " + std::to_string(pages);
    EXPECT_NE(PageText(page).find(footer), std::string::npos) << footer;
  }
}

// Every command written in running text ends up on one line of the printed guide, in plain
// spaces and hyphens, so that one copied from the page runs in a shell.
TEST(HelpPdf, InlineCommandsAreNeverBrokenAcrossLines) {
  std::string printed;
  for (int page = 1; page <= PageCount(); ++page) printed += PageText(page);
  // The guide is written in ASCII: no character of its text became another one on the way.
  // The body font joins "fi", "ffi" and the like into ligatures, which the text extraction
  // reports as such; commands are set in the code font, which has none, and are matched below
  // against the text as printed.
  std::string letters = printed;
  for (const auto& [ligature, plain] :
       std::vector<std::pair<std::string, std::string>>{{"\uFB00", "ff"},
                                                        {"\uFB01", "fi"},
                                                        {"\uFB02", "fl"},
                                                        {"\uFB03", "ffi"},
                                                        {"\uFB04", "ffl"}}) {
    for (size_t at = letters.find(ligature); at != std::string::npos;
         at = letters.find(ligature, at)) {
      letters.replace(at, ligature.size(), plain);
    }
  }
  const auto other = std::find_if(letters.begin(), letters.end(),
                                  [](char c) { return static_cast<unsigned char>(c) > 0x7F; });
  EXPECT_EQ(other, letters.end()) << letters.substr(
      std::max<std::ptrdiff_t>(other - letters.begin() - 40, 0), 80);
  printed = std::regex_replace(printed, std::regex(" +"), " ");
  int checked = 0;
  for (const std::string& line : GuideLines()) {
    if (line.rfind("|", 0) == 0) continue;  // table cells are laid out in columns
    for (size_t open = line.find('`'); open != std::string::npos;) {
      const size_t close = line.find('`', open + 1);
      if (close == std::string::npos) break;
      const std::string code = line.substr(open + 1, close - open - 1);
      if (code.find_first_of(" -") != std::string::npos) {
        ++checked;
        EXPECT_NE(printed.find(code), std::string::npos) << code;
      }
      open = line.find('`', close + 1);
    }
  }
  EXPECT_GT(checked, 0);
}

TEST(HelpPdf, EveryPictureIsPrinted) {
  int pictures = 0;
  for (const std::string& line : GuideLines()) pictures += line.rfind("![", 0) == 0;
  ASSERT_GT(pictures, 0);
  const ProgramResult list = Poppler("pdfimages", {"-list", kPdf});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  std::istringstream in(list.out);
  int images = 0;
  for (std::string line; std::getline(in, line);) {
    images += std::regex_search(line, std::regex(R"(^\s*\d+\s+\d+\s+image\s)"));
  }
  EXPECT_GE(images, pictures) << list.out;
}

}  // namespace
}  // namespace qv::test
