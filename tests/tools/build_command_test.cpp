// qvtool build, run as a release script would run it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "run_program.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace qv::test {
namespace {

const char* const kProduction =
    "You have chosen to make this a full-production release! Is this your intent?";
const char* const kImport =
    "Archive successfully created! Do you want to import this archive into the version database?";

// Each test has its own home_: the sources are in src, the archives go to out, and the version
// database lies below it, because run makes home_ the program's XDG_DATA_HOME. A version imported
// by one test is therefore not seen by the next.
class BuildCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    // The order matters, as the tests pick files by index: files_[0] is the boot application, and
    // files_[3] is the notes text, which Typical leaves out.
    for (const auto& [name, text] : {std::pair{"3310R102A.X", "app A"},
                                     {"3310R105B.X", "app B"},
                                     {"TESTS.APF", "script"},
                                     {"notes.txt", "Line one\nLine two\n"}}) {
      files_.push_back(home_.write(std::string("src/") + name, text));
    }
    // The folder has to exist beforehand: a build into a folder that is not there fails, as
    // FailuresAndMistakes checks.
    fs::create_directories(out());
  }
  ProgramResult run(std::vector<std::string> args) {
    args.insert(args.begin(), "build");
    return RunProgram(QVTOOL_PATH, args, {{"XDG_DATA_HOME", home_.str()}});
  }
  // A release 8 "Beta" of the source files; extra arguments go before the files.
  std::vector<std::string> Typical(std::vector<std::string> extra = {}) {
    // The boot file is named in lower case on purpose: it has to match 3310R102A.X regardless of
    // case.
    std::vector<std::string> args = {"--model",
                                     "QV-3310",
                                     "--id",
                                     "0001",
                                     "--release",
                                     "8",
                                     "--release-type",
                                     "Beta",
                                     "--boot",
                                     "3310r102a.x",
                                     "--default-finalize",
                                     "--out",
                                     out()};
    // Extra arguments follow the defaults, so a repeated option overrides the earlier one:
    // Typical({"--release", "9"}) holds both --release 8 and --release 9, and builds release 9. An
    // extra argument may also be one more source file.
    args.insert(args.end(), extra.begin(), extra.end());
    // The last entry, notes.txt, is no file of the version; a test that wants it passes it with
    // --notes.
    args.insert(args.end(), files_.begin(), files_.end() - 1);
    return args;
  }
  std::string out() const { return home_.str() + "/out"; }
  std::string versions() const { return home_.str() + "/Veltrane/qvUpdate/Versions"; }

  TempDir home_;
  std::vector<std::string> files_;
};

TEST_F(BuildCommand, BuildsTheArchiveAndImportsItOnRequest) {
  auto built = run(Typical({"--notes", files_[3]}));
  ASSERT_EQ(built.exitCode, 0) << built.err;
  // stdout holds the archive's path and nothing else, so a script can take it as it is. The name
  // joins model, ID code, release and release type with "_".
  EXPECT_EQ(built.out, out() + "/QV-3310_0001_8_Beta.zip\n");
  EXPECT_TRUE(fs::exists(out() + "/QV-3310_0001_8_Beta.zip"));
  EXPECT_FALSE(fs::exists(versions() + "/QV-3310"));  // no --import: the database stays

  // --no-store states the intent the unstored script's question asks about.
  auto imported = run(Typical({"--release", "9", "--import", "--no-store", "tests.apf"}));
  ASSERT_EQ(imported.exitCode, 0) << imported.err;
  // The whole of stderr is compared, which also fixes the order: the script's question comes
  // before the build, the import's after it.
  EXPECT_EQ(imported.err,  // lines end as a terminal's
            "Question: You have chosen to include at least one script file that you chose NOT to "
            "store it to flash!\nIs this your intent? Click 'No' to abort!\nAnswer: Yes "
            "(--no-store)\nQuestion: " +
                std::string(kImport) + "\nAnswer: Yes (--import)\n");
  const std::string setup = ReadFile(versions() + "/QV-3310/0001/9 Beta/setup.dat");
  // The two headings follow each other directly: the script that is not stored leaves no line
  // under [SCRIPT].
  EXPECT_NE(setup.find("[SCRIPT]\r\n[FINALIZE]"), std::string::npos) << setup;
}

// The display name of release 9 Beta in the database; "" when there is none.
std::string DisplayOf9Beta(const std::string& versions) {
  const std::string path = versions + "/QV-3310/0001/9 Beta/setup.dat";
  if (!fs::exists(path)) return "";
  const std::string setup = ReadFile(path);
  const size_t at = setup.find("DisplayVersion=");
  // 15 is the length of "DisplayVersion=". With the entry at 40 and the value FIRST, the value
  // starts at 55 and the line ends at 60, so 60 - 40 - 15 = 5 characters are taken.
  return setup.substr(at + 15, setup.find("\r\n", at) - at - 15);
}

// Replacing a version or breaking the numbering is answered only by its own flag; --yes answers
// the full-production question alone. Every question is printed with the answer it took.
TEST_F(BuildCommand, QuestionsAreAnsweredOnlyByTheirOwnFlags) {
  // Release 9 Beta with the display name FIRST is the state that the cases below are measured
  // against: 8 is older, 9 is the same release, and 10 is free of numbering questions.
  ASSERT_EQ(run(Typical({"--release", "9", "--display", "FIRST", "--import"})).exitCode, 0);
  ASSERT_EQ(DisplayOf9Beta(versions()), "FIRST");
  const std::string badImage =
      "Question (BAD IMAGE NUMBER!): Release 9 has already been built for this device/IDCode!\n";
  const std::string identical =
      "Question (IDENTICAL BUILD DETECTED!): An IDENTICAL RELEASE has already been built!\n";
  const std::string production = "Question: " + std::string(kProduction) + "\n";
  // The rows that do build have no --import, so the database keeps release 9 as its newest and no
  // row depends on the ones before it.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool built;
    std::vector<std::string> printed;  // each found in stderr
  } cases[] = {
      {"an older release",
       {"--release", "8"},
       false,
       {badImage, "Answer: No (--any-release answers Yes)\n",
        "Not built: the question above was answered No; --any-release answers it Yes.\n"}},
      {"an older release with --yes",
       {"--release", "8", "--yes"},
       false,
       {badImage, "Answer: No (--any-release answers Yes)\n"}},
      {"an older release with --any-release",
       {"--release", "8", "--any-release"},
       true,
       {badImage, "Answer: Yes (--any-release)\n"}},
      {"the same release",
       {"--release", "9", "--display", "REPLACED", "--import"},
       false,
       {identical, "Answer: No (--replace answers Yes)\n",
        "Not built: the question above was answered No; --replace answers it Yes.\n"}},
      {"the same release with --yes",
       {"--release", "9", "--display", "REPLACED", "--import", "--yes"},
       false,
       {identical, "Answer: No (--replace answers Yes)\n"}},
      {"the same release with --any-release",
       {"--release", "9", "--display", "REPLACED", "--import", "--any-release"},
       false,
       {identical, "Answer: No (--replace answers Yes)\n"}},
      {"production without --yes",
       {"--release", "10", "--release-type", ""},
       false,
       {production, "Answer: No (--yes answers Yes)\n",
        "Not built: the question above was answered No; --yes answers it Yes.\n"}},
      {"production with --yes",
       {"--release", "10", "--release-type", "", "--yes"},
       true,
       {production, "Answer: Yes (--yes)\n"}},
      {"production with --replace",
       {"--release", "10", "--release-type", "", "--replace"},
       false,
       {production, "Answer: No (--yes answers Yes)\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied for each case, so that an archive found afterwards was made by this run.
    fs::remove_all(out());
    fs::create_directories(out());
    const auto r = run(Typical(c.args));
    // A question answered No ends with exit code 1, not with the 2 of a faulty command line.
    EXPECT_EQ(r.exitCode, c.built ? 0 : 1) << r.err;
    EXPECT_EQ(fs::is_empty(out()), !c.built);
    // Only parts are looked for, since a question can go on with further text between its first
    // line and the answer.
    for (const auto& text : c.printed) EXPECT_NE(r.err.find(text), std::string::npos) << r.err;
    // This catches a row that is refused with the right words but has already written to the
    // database.
    EXPECT_EQ(DisplayOf9Beta(versions()), "FIRST");  // nothing replaced unless asked
  }

  const auto replaced =
      run(Typical({"--release", "9", "--display", "REPLACED", "--import", "--replace"}));
  ASSERT_EQ(replaced.exitCode, 0) << replaced.err;
  // The question is checked in full here, from its title to the answer, as one unbroken text; the
  // table above looks only for its first line.
  EXPECT_NE(replaced.err.find(identical + "If you continue to build this version you will directly "
                                          "violate the sequential numbering constraint!\nONLY "
                                          "CLICK YES IF YOU ARE RE-BUILDING A BROKEN VERSION!\n"
                                          "Answer: Yes (--replace)\n"),
            std::string::npos)
      << replaced.err;
  EXPECT_EQ(DisplayOf9Beta(versions()), "REPLACED");

  // Building without finalization statements is stated with --no-finalize.
  auto args = Typical({"--release", "10"});
  // Typical has already chosen the default finalization, which would keep the question from being
  // asked. Release 10 raises no numbering question, so this one is what stops the build.
  args.erase(std::find(args.begin(), args.end(), "--default-finalize"));
  const auto bare = run(args);
  EXPECT_EQ(bare.exitCode, 1);
  EXPECT_NE(bare.err.find("Question: You haven't included any finalization script statements!\n"
                          "Is this your intent? Click 'No' to abort!\nAnswer: No (--no-finalize "
                          "answers Yes)\n"),
            std::string::npos)
      << bare.err;
  // The same arguments with the flag added now succeed, so the missing statement was the only
  // obstacle. The flag stands after the files here, which is accepted too.
  args.push_back("--no-finalize");
  EXPECT_EQ(run(args).exitCode, 0);
}

// A release type or ID name holding a character that breaks the archive name (cut at "_" on
// import), a path or a line of setup.dat is refused, naming the character, before any question.
TEST_F(BuildCommand, NamesWithCharactersThatBreakArchivesAreRefused) {
  // A printable character is named as itself and a control character by its two-digit hexadecimal
  // code, so a tab reads 0x09.
  const struct {
    const char* option;
    std::string value;
    std::string err;
  } cases[] = {
      {"--release-type", "Beta_2", "The release type cannot contain the character \"_\"\n"},
      {"--release-type", "a/b", "The release type cannot contain the character \"/\"\n"},
      {"--release-type", "a\\b", "The release type cannot contain the character \"\\\"\n"},
      {"--release-type", "Beta\t2", "The release type cannot contain the control character 0x09\n"},
      {"--release-type", "Beta\x7f",
       "The release type cannot contain the control character 0x7F\n"},
      {"--id-name", "Rev_2", "The ID name cannot contain the character \"_\"\n"},
      {"--id-name", "Rev\n2", "The ID name cannot contain the control character 0x0A\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // All three answering flags are given, so no question can be what stops the build: the name
    // alone has to.
    const auto r = run(Typical({c.option, c.value, "--yes", "--any-release", "--replace"}));
    EXPECT_EQ(r.exitCode, 1);
    // Equality, not a search: a question printed before the refusal would make this fail.
    EXPECT_EQ(r.err, c.err);
    EXPECT_TRUE(fs::is_empty(out()));
  }
}

// Program numbers and titles the file names do not give come from --app.
TEST_F(BuildCommand, AppNumbersAndTitles) {
  // Neither file is in files_, so a row gets one only by listing it. Their names end in C and in a
  // digit, for which there is no default number and title.
  const std::string third = home_.write("src/3310R105C.X", "app C");
  const std::string digit = home_.write("src/3310R1052.X", "app 2");
  // 3310R105B.X takes program 1 from its name, which is why giving 3310R105C.X the number 1 is a
  // duplicate. Number 0 has a default title and may stand without one; number 2 has none and needs
  // it.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    std::string err;  // the beginning of stderr
  } cases[] = {
      {"no default title",
       {third},
       2,
       "qvtool build: no program number and title for 3310R105C.X: give --app "
       "3310R105C.X=NUMBER:TITLE\n"},
      {"a digit before .x",
       {digit},
       2,
       "qvtool build: no program number and title for 3310R1052.X: give --app "
       "3310R1052.X=NUMBER:TITLE\n"},
      {"a number without a default title",
       {"--app", "3310R105C.X=2", third},
       2,
       "qvtool build: --app 3310R105C.X=2: program 2 has no default title; give "
       "3310R105C.X=2:TITLE\n"},
      {"not FILE=NUMBER",
       {"--app", "3310R105C.X", third},
       2,
       "qvtool build: --app 3310R105C.X is not FILE=NUMBER[:TITLE]\n"},
      {"no such file",
       {"--app", "other.x=2:T", third},
       2,
       "qvtool build: --app other.x names no application file (.x) among the files\n"},
      {"no number",
       {"--app", "3310R105C.X=two:T", third},
       2,
       "qvtool build: --app 3310R105C.X=two:T: two is no program number\n"},
      {"a number twice",
       {"--app", "3310R105C.X=1:Extra", third},
       1,
       "The application file number 1 has been assigned more than once\n"},
      {"a title, and a default title for a number",
       {"--app", "3310R105C.X=2:Extra", "--app", "3310r102a.x=0", third},
       0,
       ""},
      {"a digit file numbered", {"--app", "3310R1052.X=3:Digits", digit}, 0, ""},
  };
  // The order of the rows counts: the archive of the last one is imported after the loop, so that
  // row must succeed and must be the one with the title Digits.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(out());
    fs::create_directories(out());
    const auto r = run(Typical(c.args));
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    // Only the beginning is compared. For the rows that succeed the expected text is empty, so
    // there the exit code alone decides.
    EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
  }
  // The last build's setup.dat carries the number and title given.
  const std::string list = home_.str() + "/list";
  fs::create_directories(list);
  // The import goes to a separate root, so setup.dat can be read without touching the database
  // that the builds consult.
  ASSERT_EQ(
      RunProgram(QVTOOL_PATH, {"db", "import", "--root", list, out() + "/QV-3310_0001_8_Beta.zip"},
                 {{"XDG_DATA_HOME", home_.str()}})
          .exitCode,
      0);
  const std::string setup = ReadFile(list + "/QV-3310/0001/8 Beta/setup.dat");
  // An application's entry is number, title and file name, with "|" between them.
  EXPECT_NE(setup.find("3|Digits|3310R1052.X"), std::string::npos) << setup;
}

// A name that reaches the terminal cannot drive it: its control characters are shown escaped.
TEST_F(BuildCommand, ControlCharactersInTheArchivePathAreEscaped) {
  // ESC [2J clears the screen of a terminal that receives it unescaped. The hexadecimal escape
  // ends at "[", which is no hexadecimal digit.
  const std::string folder = home_.str() + "/out\x1b[2J";
  fs::create_directories(folder);
  std::vector<std::string> args = Typical();
  *std::find(args.begin(), args.end(), out()) = folder;
  // The folder on disk keeps the raw byte and the archive is really written there; only the
  // printed path differs, with the one byte 0x1B shown as the four characters \x1B.
  auto built = run(args);
  ASSERT_EQ(built.exitCode, 0) << built.err;
  EXPECT_TRUE(fs::exists(folder + "/QV-3310_0001_8_Beta.zip"));
  EXPECT_EQ(built.out, home_.str() + "/out\\x1B[2J/QV-3310_0001_8_Beta.zip\n");
}

TEST_F(BuildCommand, NotesAndStatementsGetTheSystemsLineEnds) {
  // Both inputs end their lines with a bare line feed, as notes.txt does, while setup.dat must
  // have a carriage return before each.
  const std::string script = home_.write("final.txt", "DISPLAY%Hello\nWAIT%100\n");
  auto args = Typical({"--notes", files_[3], "--finalize", script});
  // --finalize and --default-finalize exclude each other, so the one from Typical has to go.
  args.erase(std::find(args.begin(), args.end(), "--default-finalize"));
  auto built = run(args);
  ASSERT_EQ(built.exitCode, 0) << built.err;
  const std::string list = home_.str() + "/list";
  fs::create_directories(list);
  auto imported =
      RunProgram(QVTOOL_PATH, {"db", "import", "--root", list, out() + "/QV-3310_0001_8_Beta.zip"},
                 {{"XDG_DATA_HOME", home_.str()}});
  ASSERT_EQ(imported.exitCode, 0) << imported.err;
  const std::string setup = ReadFile(list + "/QV-3310/0001/8 Beta/setup.dat");
  // The heading is part of the text looked for, which shows that the statements start right below
  // it and in their given order.
  EXPECT_NE(setup.find("[FINALIZE]\r\nDISPLAY%Hello\r\nWAIT%100\r\n"), std::string::npos);
  EXPECT_NE(setup.find("[NOTES]\r\nLine one\r\nLine two\r\n"), std::string::npos);
}

TEST_F(BuildCommand, FailuresAndMistakes) {
  // Exit code 2 goes with a message from the command line's own checks, which begins with "qvtool
  // build:"; exit code 1 goes with a refusal or failure of the build itself. 1e10 is refused as a
  // release number because it exceeds 4294967295, the largest 32-bit value.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    std::string err;  // the beginning of stderr
  } cases[] = {
      {"a production release needs --yes",
       {"--release-type", ""},
       1,
       "Question: You have chosen to make this a full-production release! Is this your intent?\n"
       "Answer: No (--yes answers Yes)\n"},
      {"a file of another model",
       {home_.write("src/4480R100A.X", "x")},
       1,
       "The application file 4480R100A.X cannot be added as it doesn't match the device type!"},
      {"an unknown model", {"--model", "QV-1"}, 1, "You must select a valid product type"},
      {"an unknown ID code", {"--id", "0002"}, 1, "You must select an ID Code"},
      {"a release number beyond 32 bits",
       {"--release", "1e10"},
       1,
       "You must supply a valid release number"},
      {"a negative release number",
       {"--release", "-1"},
       1,
       "You must supply a valid release number"},
      {"a boot file not among the files",
       {"--boot", "other.x"},
       2,
       "qvtool build: --boot other.x is not among the files of the version\n"},
      {"a boot file that is no application",
       {"--boot", "tests.apf"},
       2,
       "qvtool build: --boot tests.apf is not an application file: the boot file must be an .x "
       "file\n"},

      {"an output folder that is not there",
       {"--out", home_.str() + "/none"},
       1,
       "Unable to create the archive QV-3310_0001_8_Beta.zip - "},
      {"a source file that is not there",
       {home_.str() + "/src/gone.bin"},
       1,
       "Setup file " + home_.str() + "/src/gone.bin doesn't exist anymore!"},
      {"--no-store of no listed file", {"--no-store", "x.bin"}, 2, "qvtool build: --no-store"},
      {"both finalizations", {"--finalize", "f.txt"}, 2, "qvtool build: --finalize, --default"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = run(Typical(c.args));
    EXPECT_EQ(r.exitCode, c.exitCode);
    // rfind from position 0 can match only at the start, so this asks whether stderr begins with
    // the text; what follows, such as the system's reason, is left open.
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
    // The folder is not emptied between the rows, as none of them may leave an archive; one left
    // behind would fail the later rows too.
    EXPECT_TRUE(fs::is_empty(out()));
  }
  // Run without Typical, since its defaults would supply the options that are to be missing.
  auto missing = run({"--model", "QV-3310", files_[0]});
  EXPECT_EQ(missing.exitCode, 2);
  // Holds for the whole test: neither the rows nor this last run may have put a version into the
  // database.
  EXPECT_FALSE(fs::exists(versions() + "/QV-3310"));
}

}  // namespace
}  // namespace qv::test
