/*
 * Pins down how cls_DataFile reads sectioned text: which lines open a section, which count as
 * settings, and that a lookup of something absent gives an empty value. Text comes in through
 * A_Read_INI_SectionedString, mostly by way of Parse, and files through A_Read_INI_SectionedFile,
 * which leaves the reason for a failure in prop_ErrorMsg. Sections are numbered from 1, with 0 for
 * the lines before the first header, and occurrences of a name or key also count from 1.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "data_file.h"
#include "temp_dir.h"

namespace qv {
namespace {

cls_DataFile Parse(const std::string& text) {
  cls_DataFile f;
  EXPECT_TRUE(f.A_Read_INI_SectionedString(text));
  return f;
}

// A line is a header when its first "[" is followed by a "]" with more than spaces between them.
// So "x=[ sec two ]" opens a section, with its name trimmed and the rest of the line dropped,
// while "[]", "[   ]", "a]b[" and "[abc" stay ordinary lines of the section before.
TEST(DataFile, HeadersFollowTheFirstBracketPairRule) {
  auto f = Parse(
      "lead\r\n"
      "[FILES] extra\r\n"
      "a=1\r\n"
      "[]\r\n"
      "[   ]\r\n"
      "a]b[\r\n"
      "[abc\r\n"
      "x=[ sec two ]\r\n"
      "b=2\r\n");
  ASSERT_EQ(f.prop_INI_NumSections(), 2);
  EXPECT_EQ(f.prop_INI_SectionName(0), "");
  EXPECT_EQ(f.prop_INI_SectionName(1), "FILES");
  EXPECT_EQ(f.prop_INI_SectionName(2), "sec two");
  EXPECT_EQ(f.prop_INI_SectionName(3), "");
  EXPECT_EQ(f.prop_INI_SectionName(-1), "");
  EXPECT_EQ(f.prop_INI_SectionText(0, false), "lead\r\n");
  EXPECT_EQ(f.prop_INI_SectionText(1, false), "a=1\r\n[]\r\n[   ]\r\na]b[\r\n[abc\r\n");
  // The text ends with a line end, so splitting it leaves one more, empty line, which shows here
  // as a second line end. With true as the last argument the empty lines at the end are dropped.
  EXPECT_EQ(f.prop_INI_SectionText(2, false), "b=2\r\n\r\n");
  EXPECT_EQ(f.prop_INI_SectionText(2, true), "b=2\r\n");
  EXPECT_EQ(f.prop_INI_SectionText(3, false), "");
}

TEST(DataFile, BareLineFeedsMakeOneLine) {
  // Only CR and LF together end a line. The whole text is therefore a single header line, and
  // "k=v" is part of what follows the bracket pair, not a setting.
  auto f = Parse("[A]\nk=v\n");
  EXPECT_EQ(f.prop_INI_NumSections(), 1);
  EXPECT_EQ(f.prop_INI_NumSettings("A", "k", 1), 0);
  EXPECT_EQ(Parse("").prop_INI_SectionText(0, false), "");
}

TEST(DataFile, SettingLinesMatchTheWholeKey) {
  auto f = Parse(
      "[S]\r\n"
      "key=\r\n"
      "key = a=b\r\n"
      "IDName=x\r\n"
      "XID=x\r\n"
      "  ID  =5\r\n"
      "no setting here\r\n"
      "id=6\r\n");
  // Case and the spaces around a key are ignored, but the value is kept as it stands after the
  // first equals sign, so "key = a=b" gives " a=b". IDName and XID do not count as ID, which is
  // why its second occurrence is 6.
  struct Case {
    const char* key;
    int occurrence;
    const char* value;
  } cases[] = {
      {"key", 1, ""}, {"key", 2, " a=b"}, {"KEY", 2, " a=b"}, {"key", 3, ""},
      {"ID", 1, "5"}, {" id ", 2, "6"},   {"ID", 3, ""},      {"missing", 1, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(f.prop_INI_Setting("s", c.key, 1, c.occurrence), c.value) << c.key;
  }
  EXPECT_EQ(f.prop_INI_NumSettings("S", "ID", 1), 2);
  EXPECT_EQ(f.prop_INI_NumSettings("S", "key", 1), 2);
  EXPECT_EQ(f.prop_INI_NumSettings("T", "key", 1), 0);
}

// The one-pass lookup of several keys and the line views must give what the per-key lookup
// and the section text give, on files with every oddity a hand-written file has.
TEST(DataFile, LineViewsAndOnePassSettingsAgreeWithTheTextQueries) {
  struct Case {
    const char* label;
    std::string text;
    std::vector<std::string> values;  // of the keys below, in section S
  } cases[] = {
      {"plain", "[S]\r\nType=QV-3310\r\nID=0001\r\n", {"QV-3310", "0001", "", ""}},
      {"blank lines and spaces",
       "\r\n[ S ]\r\n\r\n  type =  a \r\n \r\n  ID=\r\n\r\n",
       {"  a ", "", "", ""}},
      {"CR only", "[S]\rType=a\rID=b\r", {"", "", "", ""}},
      {"LF only", "[X]\r\n[S]\nType=a\nID=b\n", {"", "", "", ""}},
      {"missing section", "[T]\r\nType=a\r\n", {"", "", "", ""}},
      {"duplicated keys: the first counts", "[S]\r\nID=1\r\nid=2\r\nID = 3\r\n", {"", "1", "", ""}},
      {"key inside another",
       "[S]\r\nIDName=x\r\nXID=y\r\nType ID=z\r\nID=w\r\n",
       {"", "w", "x", ""}},
      {"= in the value", "[S]\r\nType= a=b \r\na=b=c\r\n", {" a=b ", "", "", "b=c"}},
      {"bytes above 127", "[S]\r\n\xc9t\xe9=1\r\nType=\xff\xfe\r\n", {"\xff\xfe", "", "", ""}},
      {"second section of the name", "[S]\r\nType=1\r\n[S]\r\nType=2\r\n", {"1", "", "", ""}},
      {"no line end at the end", "[S]\r\nID=5", {"", "5", "", ""}},
      {"empty text", "", {"", "", "", ""}},
  };
  const std::vector<std::string> keys = {"Type", "ID", " IDName ", "a"};
  // These views point into the strings of keys, which must stay alive and unchanged while they are
  // used.
  const std::vector<std::string_view> keyViews(keys.begin(), keys.end());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto f = Parse(c.text);
    std::vector<std::string_view> values(keys.size());
    // The result of SectionIndex is passed on unchecked, so FirstSettings must also cope with a
    // section that does not exist and leave the values empty.
    f.FirstSettings(f.SectionIndex("S", 1), keyViews, values);
    for (size_t k = 0; k < keys.size(); ++k) {
      EXPECT_EQ(values[k], c.values[k]) << keys[k];
      EXPECT_EQ(values[k], f.prop_INI_Setting("S", keys[k], 1, 1)) << keys[k];
    }
    // Goes one index past the range on both sides, where the section text is empty and
    // SectionLines must give no lines at all. A single empty line would already show, because a
    // line end is added for each.
    for (int32_t i = -1; i <= f.prop_INI_NumSections() + 1; ++i) {
      std::string joined;
      for (const std::string_view line : f.SectionLines(i)) joined += std::string(line) + "\r\n";
      EXPECT_EQ(joined, f.prop_INI_SectionText(i, false)) << i;
    }
  }
}

TEST(DataFile, OccurrencesTellSectionsOfTheSameNameApart) {
  auto f = Parse("[A]\r\nk=1\r\n[B]\r\nk=2\r\n[a]\r\nk=3\r\n\r\n");
  EXPECT_EQ(f.prop_INI_NumNamedSections("A"), 2);
  EXPECT_EQ(f.prop_INI_Setting("A", "k", 1, 1), "1");
  EXPECT_EQ(f.prop_INI_Setting("A", "k", 2, 1), "3");
  // "k=3", CR LF, CR LF splits into k=3 and two empty lines. Each gets its line end back, which
  // makes three; with true both empty lines go.
  EXPECT_EQ(f.prop_INI_SectionTextByName("A", 2, false), "k=3\r\n\r\n\r\n");
  EXPECT_EQ(f.prop_INI_SectionTextByName("A", 2, true), "k=3\r\n");
  EXPECT_EQ(f.prop_INI_SectionTextByName("A", 3, false), "");
}

TEST(DataFile, CaseSensitiveMatchingWhenAsked) {
  cls_DataFile f;
  // The switch covers section names and keys alike: "opt" misses [Opt], and "key" misses Key.
  f.prop_CaseSensitive(true);
  f.A_Read_INI_SectionedString("[Opt]\r\nKey=1\r\n");
  EXPECT_EQ(f.prop_INI_Setting("opt", "Key", 1, 1), "");
  EXPECT_EQ(f.prop_INI_Setting("Opt", "key", 1, 1), "");
  EXPECT_EQ(f.prop_INI_Setting("Opt", "Key", 1, 1), "1");
}

TEST(DataFile, ReadFailuresNameTheFileAndDropOldContent) {
  test::TempDir dir;
  cls_DataFile f;
  f.A_Read_INI_SectionedString("[A]\r\nk=1\r\n");
  EXPECT_FALSE(f.A_Read_INI_SectionedFile(dir.str() + "/nothere.dat"));
  EXPECT_EQ(f.prop_ErrorMsg(), "nothere.dat not found");
  // The failed read must clear the section read before, or lookups would go on answering with old
  // values.
  EXPECT_EQ(f.prop_INI_NumSections(), 0);

  const std::string good = dir.write("setup.dat", "[A]\r\nk=1\r\n");
  EXPECT_TRUE(f.A_Read_INI_SectionedFile(good));
  EXPECT_EQ(f.prop_ErrorMsg(), "");
  EXPECT_EQ(f.prop_INI_Setting("A", "k", 1, 1), "1");

  if (::geteuid() != 0) {  // root reads any file
    ::chmod(good.c_str(), 0);
    EXPECT_FALSE(f.A_Read_INI_SectionedFile(good));
    EXPECT_EQ(f.prop_ErrorMsg(), "Cannot open setup.dat: Permission denied");
  }
  // A folder in place of the file opens but cannot be read.
  std::filesystem::create_directory(dir.path() / "folder.dat");
  EXPECT_FALSE(f.A_Read_INI_SectionedFile(dir.str() + "/folder.dat"));
  EXPECT_EQ(f.prop_ErrorMsg(), "Error reading folder.dat: Is a directory");
}

// Files that are no regular file, or larger than the cap, fail as read errors without being
// read: a FIFO would block and a link to /dev/zero would fill the memory.
TEST(DataFile, ReadsOnlyRegularFilesWithinTheCap) {
  test::TempDir dir;
  const std::string fifo = dir.str() + "/fifo.dat";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", dir.path() / "zero.dat");
  struct Case {
    std::string path;
    // The cap itself is still allowed: cap.dat has 5 + 5 = 10 bytes and passes with a cap of 10,
    // while over.dat has 11 and fails.
    uint64_t maxBytes;
    std::string message;  // "" when the read succeeds
  } cases[] = {
      {fifo, kDataFileMaxBytes, "Error reading fifo.dat: Not a regular file"},
      {dir.str() + "/zero.dat", kDataFileMaxBytes, "Error reading zero.dat: Not a regular file"},
      {dir.write("cap.dat", "[A]\r\nk=1\r\n"), 10, ""},
      {dir.write("over.dat", "[A]\r\nk=12\r\n"), 10, "Error reading over.dat: File too large"},
      {dir.write("big.dat", std::string(kDataFileMaxBytes + 1, ' ')), kDataFileMaxBytes,
       "Error reading big.dat: File too large"},
      // The system gives its size as 0: read to its end, and still capped.
      {"/proc/self/status", kDataFileMaxBytes, ""},
      {"/proc/self/status", 10, "Error reading status: File too large"},
  };
  for (const Case& c : cases) {
    cls_DataFile f;
    // A read is expected to succeed exactly when the case has no message.
    EXPECT_EQ(f.A_Read_INI_SectionedFile(c.path, c.maxBytes), c.message.empty()) << c.path;
    EXPECT_EQ(f.prop_ErrorMsg(), c.message);
  }
  // Without a second argument the default cap must refuse big.dat as well, which is one byte
  // larger than kDataFileMaxBytes.
  cls_DataFile byDefault;
  EXPECT_FALSE(byDefault.A_Read_INI_SectionedFile(dir.str() + "/big.dat"));
}

}  // namespace
}  // namespace qv
