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
  };
  for (const auto& c : cases) {
    auto r = Qvtool(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args[1] << " " << r.err;
    EXPECT_EQ(r.out, c.out) << c.args[1];
    if (!c.err.empty()) {
      EXPECT_EQ(r.err, c.err);
    }
  }
}

}  // namespace
}  // namespace qv
