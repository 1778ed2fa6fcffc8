/*
 * Starts the built qvtool program with real arguments and checks its exit code, standard output
 * and standard error. Runs go through the fixture, which points the program's data folder at a
 * temporary folder that the test also fills with settings, databases and copies of the program.
 * The exit codes form a contract: 0 for success, 1 for a command that ran and failed or found a
 * problem, 2 for a usage error. Some tests get their input from the program itself, such as the
 * list of commands parsed from the general help.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "run_program.h"
#include "temp_dir.h"

namespace qv {
namespace {

// GoogleTest builds a new fixture for each test, so files written below home_ belong to one test.
class Qvtool : public ::testing::Test {
 protected:
  // The program can be replaced so that a test can start a copy or a link of qvtool; XDG_DATA_HOME
  // is set to home_ in either case.
  test::ProgramResult run(const std::vector<std::string>& args,
                          const std::string& program = QVTOOL_PATH) {
    return test::RunProgram(program, args, {{"XDG_DATA_HOME", home_.str()}});
  }
  test::TempDir home_;
};

TEST_F(Qvtool, UsageErrorsExitWithTwo) {
  EXPECT_EQ(run({}).exitCode, 2);
  auto unknown = run({"frobnicate"});
  EXPECT_EQ(unknown.exitCode, 2);
  EXPECT_NE(unknown.err.find("unknown command 'frobnicate'"), std::string::npos);
  // Asking for help is not an error: the usage text goes to standard output with exit code 0,
  // while a usage error writes to standard error.
  auto help = run({"settings", "--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("usage: qvtool settings"), std::string::npos);
}

// Every command named in the overview, as its words.
std::vector<std::vector<std::string>> AllCommands(const std::string& overview) {
  std::vector<std::vector<std::string>> commands;
  // Text before the heading is skipped. If the heading is missing, find gives npos and substr
  // throws std::out_of_range, so a changed help layout cannot pass as an empty list.
  std::istringstream lines(overview.substr(overview.find("commands:")));
  std::string line;
  // Drops the heading line itself, which is not indented and would end the loop below at once.
  std::getline(lines, line);
  // The list ends at the first line that is not indented by two spaces, such as a blank one.
  while (std::getline(lines, line) && line.starts_with("  ")) {
    // For "  db list  text" the second gap is at index 9, so 9 - 2 = 7 characters from index 2
    // give "db list". On a line without a second gap, find returns npos and the rest of the line
    // is taken.
    std::istringstream words(line.substr(2, line.find("  ", 2) - 2));  // the name, then 2 spaces
    std::vector<std::string> name;
    for (std::string w; words >> w;) name.push_back(w);
    commands.push_back(name);
  }
  return commands;
}

// Puts one space between words: {"db", "list"} gives "db list", and an empty list gives an empty
// string.
std::string Joined(const std::vector<std::string>& words) {
  std::string text;
  for (const auto& w : words) text += (text.empty() ? "" : " ") + w;
  return text;
}

// No command runs with an option it does not know: a typo would otherwise change what it does.
TEST_F(Qvtool, EveryCommandRefusesUnknownOptionsAndHasHelp) {
  const auto commands = AllCommands(run({"--help"}).out);
  // Stops a parse that finds few or no commands from passing, since the loop below would then
  // check little or nothing.
  ASSERT_GE(commands.size(), 15u);
  for (const auto& words : commands) {
    const std::string name = Joined(words);
    auto args = words;
    args.push_back("--no-such-option");
    const auto refused = run(args);
    EXPECT_EQ(refused.exitCode, 2) << name << "\n" << refused.out << refused.err;
    EXPECT_NE(refused.err.find("qvtool " + name + ": unknown option --no-such-option"),
              std::string::npos)
        << name << "\n"
        << refused.err;
    // The space after the name makes the usage line match the whole command name, not just the
    // beginning of a longer one.
    EXPECT_NE(refused.err.find("usage: qvtool " + name + " "), std::string::npos) << refused.err;
    EXPECT_EQ(refused.out, "") << name;

    // Replaces the unknown option added above, so this run has the command's words and --help
    // alone.
    args.back() = "--help";
    const auto help = run(args);
    EXPECT_EQ(help.exitCode, 0) << name << help.err;
    EXPECT_TRUE(help.out.starts_with("usage: qvtool " + name + " ")) << name << help.out;
  }
}

TEST_F(Qvtool, MistypedOptionsAndMissingValues) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // The table covers near misses that get a suggestion, a value given to a plain switch, values
  // missing at the end of the line, and sub-commands. In "--domain --json" the next word is itself
  // an option, so it is not taken as the domain's value.
  for (const Case& k : std::vector<Case>{
           {{"settings", "--jsno"}, "unknown option --jsno; did you mean --json?"},
           {{"update", "--paralel"}, "unknown option --paralel; did you mean --parallel?"},
           {{"search", "--port", "COM1"}, "unknown option --port; did you mean --ports?"},
           {{"settings", "--json=yes"}, "option --json takes no value"},
           {{"web", "check", "--domain"}, "option --domain needs a value"},
           {{"web", "check", "--domain", "--json"}, "option --domain needs a value"},
           {{"db", "list", "--root"}, "option --root needs a value"},
           {{"send", "COM1", "X", "--baud"}, "option --baud needs a value"},
           {{"upgrade", "COM1", "--firmware"}, "option --firmware needs a value"},
           {{"verify", "COM1", "--firmware", "--json"}, "option --firmware needs a value"},
           {{"build", "--model"}, "option --model needs a value"},
           {{"db", "lsit"}, "qvtool db: unknown sub-command 'lsit'"},
           {{"db"}, "qvtool db: a sub-command is needed"},
       }) {
    const auto r = run(k.args);
    EXPECT_EQ(r.exitCode, 2) << Joined(k.args) << "\n" << r.err;
    EXPECT_NE(r.err.find(k.message), std::string::npos) << Joined(k.args) << "\n" << r.err;
    // The error comes with a usage line, whichever command or group refused the arguments.
    EXPECT_NE(r.err.find("usage: qvtool "), std::string::npos) << r.err;
  }
  // A group's help lists its sub-commands.
  const auto db = run({"db", "--help"});
  EXPECT_EQ(db.exitCode, 0) << db.err;
  EXPECT_NE(db.out.find("usage: qvtool db list"), std::string::npos) << db.out;
  EXPECT_NE(db.out.find("usage: qvtool db import"), std::string::npos) << db.out;
  EXPECT_EQ(db.err, "");
}

TEST_F(Qvtool, SettingsHonourXdgDataHomeAndReadSettingsDat) {
  // The path below home_ is where the program looks for its settings once XDG_DATA_HOME points
  // there; the values differ per key so that a number and a text are both covered.
  home_.write("Veltrane/qvUpdate/settings.dat",
              "[OPTIONS]\r\nVersionSelect=1\r\nWebUpdateDomain=mirror.example.org\r\n");
  auto r = run({"settings", "--json", "--create-folders"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // VersionSelect is printed as a bare JSON number, while the domain on the next line is a quoted
  // string.
  EXPECT_NE(r.out.find("\"VersionSelect\": 1"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"WebUpdateDomain\": \"mirror.example.org\""), std::string::npos);
  EXPECT_NE(r.out.find("\"Downloads\": \"" + home_.str() + "/Veltrane/qvUpdate/Temp/Downloads\""),
            std::string::npos)
      << r.out;
  // The folder exists because of --create-folders in the run above; the test itself did not create
  // it.
  EXPECT_TRUE(std::filesystem::is_directory(home_.path() / "Veltrane/qvUpdate/Temp/Decompress"));

  // Every setting in effect, the parallel update too, in both forms.
  home_.write("Veltrane/qvUpdate/settings.dat", "[OPTIONS]\r\nUpdateInParallel=1\r\n");
  r = run({"settings", "--json"});
  // The stored 1 is shown as true in JSON, but as 1 in the plain listing below.
  EXPECT_NE(r.out.find("\"UpdateInParallel\": true"), std::string::npos) << r.out;
  r = run({"settings"});
  // The line feeds on both sides pin the whole line, including the padding between name and value.
  EXPECT_NE(r.out.find("\nUpdateInParallel        1\n"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// The sample versions shipped with the emulator, packed, imported and listed as a user would.
TEST_F(Qvtool, ArchiveOfAVersionImportsIntoTheDatabase) {
  const std::string version = std::string(QV_SOURCE_DIR) + "/sim/demo-firmware/QV-4480/0001/103";
  auto check = run({"db", "check", version});
  ASSERT_EQ(check.exitCode, 0) << check.err;
  EXPECT_NE(check.out.find("healthy"), std::string::npos);

  const std::string out = home_.str() + "/archives/new";  // created on the way
  auto created = run({"archive", "create", version, out});
  ASSERT_EQ(created.exitCode, 0) << created.err;
  // The archive is named after the last three folders of the version: QV-4480/0001/103 gives
  // QV-4480_0001_103.zip.
  const std::string archive = out + "/QV-4480_0001_103.zip";
  ASSERT_TRUE(std::filesystem::exists(archive)) << created.out;

  const std::string root = home_.str() + "/db";
  // The database root is made before the import, unlike the archive folder above, which the
  // program creates.
  std::filesystem::create_directories(root);
  auto imported = run({"db", "import", "--root", root, archive});
  ASSERT_EQ(imported.exitCode, 0) << imported.err;
  EXPECT_TRUE(std::filesystem::exists(root + "/QV-4480/0001/103/setup.dat"));
  // Importing an archive whose version is already in the database still counts as success.
  auto again = run({"db", "import", "--root", root, archive});
  EXPECT_EQ(again.exitCode, 0) << again.err;

  auto listed = run({"db", "list", "--root", root, "--json"});
  ASSERT_EQ(listed.exitCode, 0) << listed.err;
  EXPECT_NE(listed.out.find("\"displayVersion\": \"1.03A\""), std::string::npos) << listed.out;
}

// A listing longer than the blocks it is written in: every version once, in folder order, with
// its health, and the totals last.
TEST_F(Qvtool, DbListShowsEveryVersionOnceWithItsHealth) {
  const std::string root = home_.str() + "/db";
  // With 80 versions, names of 1000 characters alone make 80000 bytes, more than the 65536 that
  // the size check below asks for.
  const std::string longName(1000, 'v');
  std::vector<std::string> folders;
  for (int image = 1; image <= 80; ++image) {
    const std::string folder = std::to_string(image);
    home_.write("db/QV-3310/0001/" + folder + "/setup.dat",
                "[VERSION]\r\n1\r\n[DEVICE]\r\nType=QV-3310\r\nID=0001\r\nIDName=Std\r\nImage=" +
                    folder + "\r\nDisplayVersion=" + longName + folder +
                    "\r\n[FILES]\r\nB.X|1\r\n[BOOT]\r\nB.X\r\n[APPLICATION]\r\n[SCRIPT]\r\n"
                    "[FINALIZE]\r\n");
    // Version 7 lacks B.X, which its setup.dat names under both [FILES] and [BOOT], so it is the
    // one unhealthy version among the 80.
    if (image != 7) home_.write("db/QV-3310/0001/" + folder + "/B.X", "b");
    folders.push_back(folder);
  }
  // The folders sort as text, not as numbers: 1, 10, 11 and so on to 19, then 2, 20. The expected
  // listing has to follow the same order.
  std::sort(folders.begin(), folders.end());
  std::string expected = "Root: " + root + "\nQV-3310\n  0001  Std\n";
  for (const std::string& folder : folders) {
    std::string name = folder + " ";
    // Pads the folder name to a column of 14 characters: "7" is followed by 13 spaces here, and by
    // one more when the line is put together.
    name.resize(14, ' ');
    expected += "    " + name + " " + longName + folder + "  " +
                (folder == "7" ? "UNHEALTHY: Required setup file B.X is missing!" : "healthy") +
                "\n";
  }
  expected += "Healthy versions: 79, unhealthy: 1\n";
  // Guards the purpose of the test: if the sample data shrank, a short listing would still match
  // but no longer cover output of this length.
  ASSERT_GT(expected.size(), 64u * 1024);
  const auto listed = run({"db", "list", "--root", root});
  ASSERT_EQ(listed.exitCode, 0) << listed.err;
  // Compares the complete output, so a lost, repeated or misplaced piece anywhere in it fails.
  EXPECT_EQ(listed.out, expected);
}

// Raw control bytes could act on the terminal that shows them, so the report must print them as
// visible text such as \x1B. The test puts them in the folder name, the device name, the display
// version and the file names.
TEST_F(Qvtool, ControlCharactersFromSetupDatAndNamesAreShownEscaped) {
  const std::string folder = home_.str() + "/v\x1B[2J";
  // In DisplayVersion the literal is split after \x9B because A is also a hex digit; written
  // together, the compiler would read \x9BA as a single escape.
  home_.write("v\x1B[2J/setup.dat",
              "[VERSION]\r\n1\r\n[DEVICE]\r\nType=QV-4480\r\nID=0001\r\n"
              "IDName=Std\x1B]0;owned\x07\r\nImage=103\r\nDisplayVersion=1.03\x9B"
              "A\r\n"
              "[FILES]\r\nGONE\x1B[1m.X|1\r\n[BOOT]\r\nGONE\x1B[1m.X\r\n"
              "[APPLICATION]\r\n1|Main|GONE\x1B[1m.X\r\n[SCRIPT]\r\n[FINALIZE]\r\n");
  auto check = run({"db", "check", folder});
  // The check ends with 1 because the file that setup.dat names does not exist.
  EXPECT_EQ(check.exitCode, 1);
  // The doubled backslashes expect a printed backslash followed by x and two hex digits, not the
  // control byte itself.
  for (const char* shown : {"Folder:          ", "/v\\x1B[2J\n", "0001  Std\\x1B]0;owned\\x07\n",
                            "103  1.03\\x9BA\n", "  GONE\\x1B[1m.X  1 bytes  File is missing!\n",
                            "Required setup file GONE\\x1B[1m.X is missing!\n"}) {
    EXPECT_NE(check.out.find(shown), std::string::npos) << shown << "\n" << check.out;
  }
  // Covers the whole report, including places that the list above does not name.
  EXPECT_EQ(check.out.find_first_of("\x1B\x07\x9B"), std::string::npos) << check.out;
}

// The program finds its commands module from its own real file, wherever it is started from and
// whatever the working folder; without the module the database listing still runs, and the
// other commands name the place the module is missing from.
TEST_F(Qvtool, CommandsModuleIsFoundFromTheProgramsOwnFile) {
  namespace fs = std::filesystem;
  const fs::path built = QVTOOL_PATH;
  // The module's place is kept relative to the program's folder, so the same offset can be applied
  // to each copy below.
  const fs::path module = fs::relative(QVTOOL_MODULE_PATH, built.parent_path());
  const fs::path installed = home_.path() / "usr/bin/qvtool";  // the installation's layout
  const fs::path alone = home_.path() / "alone/bin/qvtool";
  const fs::path link = home_.path() / "link/qvtool";  // to the build tree's program
  for (const fs::path& program : {installed, alone, link}) {
    fs::create_directories(program.parent_path());
  }
  // Three layouts are built: a copy with the module at the same relative place, a copy without it,
  // and a link whose real file lies in the build tree. The link's own folder has no module, so it
  // works only if the program resolves the link first.
  fs::copy_file(built, installed);
  fs::create_directories((installed.parent_path() / module).parent_path());
  fs::copy_file(QVTOOL_MODULE_PATH, installed.parent_path() / module);
  fs::copy_file(built, alone);
  fs::create_symlink(built, link);
  const std::string demo = std::string(QV_SOURCE_DIR) + "/sim/demo-firmware";

  const struct {
    fs::path program;
    bool hasModule;
  } cases[] = {{installed, true}, {link, true}, {alone, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    const auto settings = run({"settings", "--help"}, c.program);
    if (c.hasModule) {
      EXPECT_EQ(settings.exitCode, 0) << settings.err;
      EXPECT_TRUE(settings.out.starts_with("usage: qvtool settings")) << settings.out;
    } else {
      EXPECT_EQ(settings.exitCode, 1);
      // The relative path may contain "..", so it is normalised to match the form in which the
      // message names the place.
      EXPECT_TRUE(settings.err.starts_with(
          "qvtool: cannot load the commands module " +
          (c.program.parent_path() / module).lexically_normal().string() + " - "))
          << settings.err;
      EXPECT_EQ(settings.out, "");
    }
    // Runs for all three layouts, including the copy that has just failed to load the module.
    const auto listed = run({"db", "list", "--root", demo}, c.program);
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_NE(listed.out.find("Healthy versions: 3, unhealthy: 0"), std::string::npos);
  }
}

TEST_F(Qvtool, DatabaseCommandsReportFailuresWithExitOne) {
  // The file has the name of a proper archive but not the content, so the import has to fail on
  // reading it.
  const std::string bogus = home_.write("QV-3310_0001_12.zip", "not a zip archive");
  auto imported = run({"db", "import", "--root", home_.str(), bogus});
  EXPECT_EQ(imported.exitCode, 1);
  EXPECT_FALSE(imported.err.empty());
  auto check = run({"db", "check", home_.str() + "/nothing"});
  EXPECT_EQ(check.exitCode, 1);
  // Leaving out the archive is a usage error and gives 2, not the 1 of a command that ran and
  // failed.
  EXPECT_EQ(run({"db", "import"}).exitCode, 2);
}

}  // namespace
}  // namespace qv
