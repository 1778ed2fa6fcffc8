#include <gtest/gtest.h>

#include <filesystem>

#include "run_program.h"
#include "temp_dir.h"

namespace qv {
namespace {

class Qvtool : public ::testing::Test {
 protected:
  test::ProgramResult run(const std::vector<std::string>& args) {
    return test::RunProgram(QVTOOL_PATH, args, {{"XDG_DATA_HOME", home_.str()}});
  }
  test::TempDir home_;
};

TEST_F(Qvtool, UsageErrorsExitWithTwo) {
  EXPECT_EQ(run({}).exitCode, 2);
  auto unknown = run({"frobnicate"});
  EXPECT_EQ(unknown.exitCode, 2);
  EXPECT_NE(unknown.err.find("unknown command 'frobnicate'"), std::string::npos);
  auto help = run({"settings", "--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("usage: qvtool settings"), std::string::npos);
}

TEST_F(Qvtool, SettingsHonourXdgDataHomeAndReadSettingsDat) {
  home_.write("Veltrane/qvUpdate/settings.dat",
              "[OPTIONS]\r\nVersionSelect=1\r\nWebUpdateDomain=mirror.example.org\r\n");
  auto r = run({"settings", "--json", "--create-folders"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("\"VersionSelect\": 1"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"WebUpdateDomain\": \"mirror.example.org\""), std::string::npos);
  EXPECT_NE(r.out.find("\"Downloads\": \"" + home_.str() + "/Veltrane/qvUpdate/Temp/Downloads\""),
            std::string::npos)
      << r.out;
  EXPECT_TRUE(std::filesystem::is_directory(home_.path() / "Veltrane/qvUpdate/Temp/Decompress"));
}

}  // namespace
}  // namespace qv
