// qvtool build, run as a release script would run it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "run_program.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace qv::test {
namespace {

class BuildCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& [name, text] : {std::pair{"3310R102A.X", "app A"},
                                     {"3310R105B.X", "app B"},
                                     {"TESTS.APF", "script"},
                                     {"notes.txt", "Line one\nLine two\n"}}) {
      files_.push_back(home_.write(std::string("src/") + name, text));
    }
    fs::create_directories(out());
  }
  ProgramResult run(std::vector<std::string> args) {
    args.insert(args.begin(), "build");
    return RunProgram(QVTOOL_PATH, args, {{"XDG_DATA_HOME", home_.str()}});
  }
  // A release 8 "Beta" of the source files; extra arguments go before the files.
  std::vector<std::string> Typical(std::vector<std::string> extra = {}) {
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
    args.insert(args.end(), extra.begin(), extra.end());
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
  EXPECT_EQ(built.out, out() + "/QV-3310_0001_8_Beta.zip\n");
  EXPECT_TRUE(fs::exists(out() + "/QV-3310_0001_8_Beta.zip"));
  EXPECT_FALSE(fs::exists(versions() + "/QV-3310"));  // no --import: the database stays

  auto imported = run(Typical({"--release", "9", "--import", "--no-store", "tests.apf"}));
  ASSERT_EQ(imported.exitCode, 1);  // the unstored script's question is refused
  EXPECT_EQ(imported.err,
            "You have chosen to include at least one script file that you chose NOT to store it "
            "to flash!\nIs this your intent? Click 'No' to abort!\n");  // lines end as a terminal's
  imported = run(Typical({"--release", "9", "--import", "--no-store", "tests.apf", "--yes"}));
  ASSERT_EQ(imported.exitCode, 0) << imported.err;
  const std::string setup = ReadFile(versions() + "/QV-3310/0001/9 Beta/setup.dat");
  EXPECT_NE(setup.find("[SCRIPT]\r\n[FINALIZE]"), std::string::npos) << setup;

  // The database now holds 9: release 8 again is a question, refused without --yes.
  auto again = run(Typical());
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_EQ(again.err.rfind("Release 9 has already been built for this device/IDCode!", 0), 0u)
      << again.err;
}

// A name that reaches the terminal cannot drive it: its control characters are shown escaped.
TEST_F(BuildCommand, ControlCharactersInTheArchivePathAreEscaped) {
  const std::string folder = home_.str() + "/out\x1b[2J";
  fs::create_directories(folder);
  std::vector<std::string> args = Typical();
  *std::find(args.begin(), args.end(), out()) = folder;
  auto built = run(args);
  ASSERT_EQ(built.exitCode, 0) << built.err;
  EXPECT_TRUE(fs::exists(folder + "/QV-3310_0001_8_Beta.zip"));
  EXPECT_EQ(built.out, home_.str() + "/out\\x1B[2J/QV-3310_0001_8_Beta.zip\n");
}

TEST_F(BuildCommand, NotesAndStatementsGetTheSystemsLineEnds) {
  const std::string script = home_.write("final.txt", "DISPLAY%Hello\nWAIT%100\n");
  auto args = Typical({"--notes", files_[3], "--finalize", script});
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
  EXPECT_NE(setup.find("[FINALIZE]\r\nDISPLAY%Hello\r\nWAIT%100\r\n"), std::string::npos);
  EXPECT_NE(setup.find("[NOTES]\r\nLine one\r\nLine two\r\n"), std::string::npos);
}

TEST_F(BuildCommand, FailuresAndMistakes) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exitCode;
    std::string err;  // the beginning of stderr
  } cases[] = {
      {"a production release needs --yes",
       {"--release-type", ""},
       1,
       "You have chosen to make this a full-production release! Is this your intent?"},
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
      {"a boot file not among the files", {"--boot", "other.x"}, 1, "Select a boot file or else!"},
      {"an output folder that is not there",
       {"--out", home_.str() + "/none"},
       1,
       "Unable to create the archive QV-3310_0001_8_Beta.zip - "},
      {"a source file that is not there",
       {home_.str() + "/src/gone.bin"},
       1,
       "Setup file " + home_.str() + "/src/gone.bin doesn't exist anymore!"},
      {"--no-store of no listed file", {"--no-store", "x.bin"}, 2, "qvtool build: --no-store"},
      {"both finalizations", {"--finalize", "f.txt"}, 2, "qvtool build: --finalize and"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = run(Typical(c.args));
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
    EXPECT_TRUE(fs::is_empty(out()));
  }
  auto missing = run({"--model", "QV-3310", files_[0]});
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_FALSE(fs::exists(versions() + "/QV-3310"));
}

}  // namespace
}  // namespace qv::test
