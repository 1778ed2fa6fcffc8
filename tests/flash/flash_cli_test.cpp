/*
 * Runs the qvtool program and checks what a user would see: exit code, standard output and
 * standard error. Each test writes its inputs to a temporary directory and passes their paths, so
 * the apf subcommands work on real files. The first test hands the file made by one run to the
 * runs after it, which is why that first run must succeed.
 */
#include <gtest/gtest.h>

#include "run_program.h"
#include "tek_record.h"
#include "temp_dir.h"

namespace qv {
namespace {

test::ProgramResult Qvtool(const std::vector<std::string>& args) {
  return test::RunProgram(QVTOOL_PATH, args);
}

TEST(QvtoolApf, ObjectFileToFlashFileShowAndCompare) {
  test::TempDir dir;
  // The data of the two records differs only in its eighth hex digit, which is why compare reports
  // 1 place at index 8, counted from 1.
  const std::string object =
      dir.write("main.x", test::TekRecord('6', "00004800", "A1B2C3D4") + "\r\n");
  const std::string other = dir.write("other.x", test::TekRecord('6', "0", "A1B2C3D5"));
  const std::string apf = dir.str() + "/main.apf";

  auto made = Qvtool({"apf", "from-x", "3", "Main Application", "MAIN", object, apf});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  auto shown = Qvtool({"apf", "show", apf});
  EXPECT_EQ(shown.exitCode, 0);
  EXPECT_NE(shown.out.find("File 0x10000/3, 4 items"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("#10  type 5  L=4  A1B2C3D4"), std::string::npos) << shown.out;

  // A missing .apf ends show with 1 but compare with 3.
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string out, err;
  } cases[] = {
      {{"apf", "compare", apf, object}, 0, "", ""},
      {{"apf", "compare", apf, apf}, 0, "", ""},
      {{"apf", "compare", apf, other},
       1,
       "Binary data mismatch in 1 places starting at index 8! \n",
       ""},
      {{"apf", "show", dir.str() + "/none.apf"},
       1,
       "",
       "Error in reading file info:  No such file or directory\n"},
      {{"apf", "from-x", "65536", "T", "F", object, apf}, 2, "", ""},
      {{"apf", "compare", apf, dir.str() + "/none.x"},
       3,
       "",
       "Unable to open " + dir.str() + "/none.x - No such file or directory\n"},
      {{"apf", "compare", dir.str() + "/none.apf", apf},
       3,
       "",
       "Error in reading file info:  No such file or directory\n"},
  };
  for (const auto& c : cases) {
    auto r = Qvtool(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args[1] << " " << r.err;
    EXPECT_EQ(r.out, c.out) << c.args[1];
    // An empty err means not checked: the 65536 case expects exit code 2 and no output, whatever
    // it prints as an error.
    if (!c.err.empty()) {
      EXPECT_EQ(r.err, c.err);
    }
  }
}

TEST(QvtoolApf, ControlCharactersFromFilesAreShownEscaped) {
  test::TempDir dir;
  // Split after \x9B because a hex escape takes in all hex digits that follow, the 2 among them.
  const std::string hostile =
      "\x1B]0;owned\x07\x9B"
      "2J\r";
  const std::string apf =
      dir.write("hostile.apf", "65537\r\n1\r\n1,-1,3," + std::to_string(hostile.size()) + "\r\n" +
                                   hostile + "\r\n");
  const std::string other = dir.write("other.apf", "65537\r\n1\r\n1,-1,3,1\r\nA\r\n");
  const std::string shown = "\\x1B]0;owned\\x07\\x9B2J\\r";

  auto show = Qvtool({"apf", "show", apf});
  EXPECT_EQ(show.exitCode, 0);
  // The 14 bytes show as L=15 and the single A below as 2, so a type 3 length counts one byte
  // beyond the text.
  EXPECT_NE(show.out.find("L=15  " + shown + "\n"), std::string::npos) << show.out;
  auto compare = Qvtool({"apf", "compare", apf, other});
  EXPECT_EQ(compare.exitCode, 1);
  EXPECT_EQ(compare.out,
            "Item #1: LENGTH mismatch, CompareFile=2, TargetFile=15\n"
            "Item #1: DATA mismatch, CompareFile=A, TargetFile=" +
                shown + "\n");
  for (const auto& r : {show, compare}) {
    EXPECT_EQ(r.out.find_first_of("\x1B\x07\x9B\r"), std::string::npos) << r.out;
  }
}

}  // namespace
}  // namespace qv
