/*
 * Checks how an AppState gets its values from the defaults, settings.dat and the command line, and
 * what is written back to the file. The fixture's load() lays the file over the defaults, so a key
 * that is missing or refused shows up as its default value. The start and end tests run the same
 * cycle through Main and EndProgram, where AppVersionChanged shows whether the stored version was
 * seen. The command line test needs neither folders nor a file.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app_folders.h"
#include "app_state.h"
#include "startup.h"
#include "temp_dir.h"
#include "version_number.h"

namespace qv {
namespace {

class Settings : public test::AppFoldersTest {
 protected:
  // The path is spelled out below temp_, so it has to stay the file that LoadSettings looks for;
  // otherwise load() would give plain defaults.
  void writeSettings(const std::string& text) {
    std::filesystem::create_directories(GetAppFolder(AppFolderSettings));
    temp_.write("local/Veltrane/qvUpdate/settings.dat", text);
  }
  AppState load() {
    AppState s;
    SetDefaultSettings(s);
    LoadSettings(s);
    return s;
  }
};

TEST_F(Settings, DefaultsWithoutAFile) {
  AppState s = load();
  EXPECT_EQ(s.AutoWebUpdate, 1);
  EXPECT_TRUE(s.AutoLocateDevices);
  EXPECT_FALSE(s.AutoUpdate);
  EXPECT_EQ(s.WebUpdateDomain, kDefaultWebUpdateDomain);
  EXPECT_EQ(s.VersionSelect, 0);
  EXPECT_TRUE(s.WarnBeforeExperimental);
  EXPECT_FALSE(s.PortedAppData);
  EXPECT_EQ(s.LastAppVersion, "");
}

TEST_F(Settings, ReadingRulesKeyByKey) {
  // This test relies on each key having its own reading rule, so one bad value leaves its
  // neighbours untouched.
  writeSettings(
      "[OPTIONS]\r\n"
      "boot_AutoWebUpdate=3\r\n"
      "VersionSelect=2\r\n"
      "boot_AutoLocateDevices= 2\r\n"
      "boot_AutoUpdate=\r\n"
      "WebUpdateDomain=  mirror.example.org  \r\n"
      "LastAppVersion= 1.0.9 \r\n"
      "PortedAppData=False\r\n"
      "WarnBeforeExperimental=0\r\n");
  AppState s = load();
  // 3 and 2 are not valid choices here, so both keys fall back to their defaults, 1 and 0.
  EXPECT_EQ(s.AutoWebUpdate, 1);
  EXPECT_EQ(s.VersionSelect, 0);
  // The default is true as well, so this shows only that a 2 after a blank does not switch it off.
  EXPECT_TRUE(s.AutoLocateDevices);
  EXPECT_FALSE(s.AutoUpdate);
  EXPECT_EQ(s.WebUpdateDomain, "mirror.example.org");
  EXPECT_EQ(s.LastAppVersion, "1.0.9");
  // The text False still turns this on: the presence of the key counts, which is why SaveSettings
  // writes it only when it is on.
  EXPECT_TRUE(s.PortedAppData);
  EXPECT_FALSE(s.WarnBeforeExperimental);
}

TEST_F(Settings, ValidChoicesAreTaken) {
  writeSettings(
      "[options]\r\nboot_AutoWebUpdate=2\r\nVersionSelect=1.0\r\nboot_AutoLocateDevices=0\r\n"
      "boot_AutoUpdate=1\r\n");
  AppState s = load();
  EXPECT_EQ(s.AutoWebUpdate, 2);
  // The stored 1.0 is taken as the choice 1.
  EXPECT_EQ(s.VersionSelect, 1);
  EXPECT_FALSE(s.AutoLocateDevices);
  EXPECT_TRUE(s.AutoUpdate);
}

TEST_F(Settings, WrittenFileIsByteExactAndDropsWarnBeforeExperimental) {
  AppState s;
  SetDefaultSettings(s);
  s.WarnBeforeExperimental = false;
  ASSERT_TRUE(CreateAllAppFolders(*std::make_unique<ScriptedPrompts>()));
  SaveSettings(s);
  // LastAppVersion is the running version although the field in s is still empty: saving does not
  // copy that field.
  const std::string expected =
      "[OPTIONS]\r\nboot_AutoLocateDevices=1\r\nboot_AutoUpdate=0\r\nboot_AutoWebUpdate=1\r\n"
      "VersionSelect=0\r\nWebUpdateDomain=" +
      std::string(kDefaultWebUpdateDomain) + "\r\nLastAppVersion=" + ProgramVersionString() +
      "\r\n";
  EXPECT_EQ(test::ReadFile(SettingsFilePath()), expected);
  s.PortedAppData = true;
  SaveSettings(s);
  EXPECT_EQ(test::ReadFile(SettingsFilePath()), expected + "PortedAppData=True\r\n");
  // The false set above was not written, so loading brings the default back.
  EXPECT_TRUE(load().WarnBeforeExperimental);
}

TEST_F(Settings, AllowPlainHttpOnlyForAPlainYes) {
  EXPECT_FALSE(load().AllowPlainHttp);
  const std::vector<std::pair<std::string, bool>> values{
      {"True", true}, {"true", true}, {" 1 ", true}, {"False", false},
      {"0", false},   {"yes", false}, {"", false}};
  for (const auto& [value, allowed] : values) {
    writeSettings("[OPTIONS]\r\nAllowPlainHttp=" + value + "\r\n");
    EXPECT_EQ(load().AllowPlainHttp, allowed) << value;
  }
  AppState s;
  SetDefaultSettings(s);
  EXPECT_EQ(SettingsFileText(s).find("AllowPlainHttp"), std::string::npos);
  s.AllowPlainHttp = true;
  writeSettings(SettingsFileText(s));
  EXPECT_TRUE(load().AllowPlainHttp);
}

TEST_F(Settings, UpdateInParallelIsOffUnlessSetAndWrittenOnlyWhenOn) {
  EXPECT_FALSE(load().UpdateInParallel);
  AppState s;
  SetDefaultSettings(s);
  EXPECT_EQ(SettingsFileText(s).find("UpdateInParallel"), std::string::npos);
  s.UpdateInParallel = true;
  writeSettings(SettingsFileText(s));
  EXPECT_TRUE(load().UpdateInParallel);
  // Unlike PortedAppData, the value counts here, and a 0 means off.
  writeSettings("[OPTIONS]\r\nUpdateInParallel=0\r\n");
  EXPECT_FALSE(load().UpdateInParallel);
}

TEST_F(Settings, StartReadsSettingsAndEndWritesThemBack) {
  ScriptedPrompts prompts;
  AppState s;
  ASSERT_TRUE(Main(s, {"-atemode"}, false, prompts));
  EXPECT_TRUE(s.ATEMode);
  // With no file there is no stored version, which counts as a change. EndProgram stores it, so
  // the second start below sees none.
  EXPECT_TRUE(s.AppVersionChanged);
  for (int32_t f = 0; f < kAppFolderCount; ++f) {
    EXPECT_TRUE(std::filesystem::is_directory(GetAppFolder(f))) << f;
  }
  EndProgram(s);
  AppState next;
  ASSERT_TRUE(Main(next, {}, false, prompts));
  EXPECT_FALSE(next.AppVersionChanged);
  EXPECT_TRUE(prompts.boxes().empty());
}

TEST_F(Settings, AutomationModeNeitherReadsNorWrites) {
  writeSettings("[OPTIONS]\r\nLastAppVersion=" + ProgramVersionString() + "\r\n");
  ScriptedPrompts prompts;
  AppState s;
  ASSERT_TRUE(Main(s, {}, true, prompts));
  EXPECT_TRUE(s.AutomationMode);
  // The file holds the running version, so a true here proves that it was not read.
  EXPECT_TRUE(s.AppVersionChanged);
  EXPECT_FALSE(s.AutoLocateDevices);
  EXPECT_FALSE(s.AutoUpdate);
  EXPECT_EQ(s.AutoWebUpdate, 2);
  // With the file gone, a write by EndProgram would bring it back and be noticed.
  std::filesystem::remove(SettingsFilePath());
  EndProgram(s);
  EXPECT_FALSE(std::filesystem::exists(SettingsFilePath()));
}

TEST(CommandLine, SwitchesIgnoreLetterCase) {
  struct Case {
    const char* line;
    bool ate;
    const char* override_;
  } cases[] = {
      {"-atemode", true, ""},
      {"-VERSION=D:\\db", false, "D:\\db"},
      {"-Version=", false, ""},
      {"-Version=/a b", false, "/a"},
      {"x -ATEMODE -version=/db", true, "/db"},
      {"", false, ""},
  };
  // A value ends at the first blank, so "-Version=/a b" gives "/a", and an empty value leaves the
  // override empty as if the switch were absent.
  for (const auto& c : cases) {
    AppState s;
    ApplyCommandLine(s, SplitCommandLine(c.line));
    EXPECT_EQ(s.ATEMode, c.ate) << c.line;
    EXPECT_EQ(s.VersionDBOverride, c.override_) << c.line;
  }
}

}  // namespace
}  // namespace qv
