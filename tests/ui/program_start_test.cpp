// The qvupdate program as a whole process on a returning user's folders.
#include <gtest/gtest.h>

#include "app_folders.h"
#include "app_state.h"
#include "run_program.h"
#include "temp_dir.h"
#include "version_number.h"
#include "version_package.h"

namespace qv::test {
namespace {

class ProgramStart : public AppFoldersTest {};

// --quit-after-start: the start runs to the idle window and the program ends by itself as Exit
// ends it, writing settings.dat whole. (A start that asks something, such as an empty database's
// warning, waits for the answer first.)
TEST_F(ProgramStart, QuitAfterStartEndsOnceStartedAndSavesTheSettings) {
  MakeVersion(GetAppFolder(AppFolderVersions) + "/QV-3310/0001/103", TypicalPackage(1));
  temp_.write("local/Veltrane/qvUpdate/settings.dat",
              "[OPTIONS]\r\nboot_AutoLocateDevices=0\r\nboot_AutoWebUpdate=2\r\nLastAppVersion=" +
                  ProgramVersionString() + "\r\nPortedAppData=True\r\n");
  AppState expected;
  SetDefaultSettings(expected);
  LoadSettings(expected);
  ASSERT_FALSE(expected.AutoLocateDevices);

  const ProgramResult run = RunProgram(
      QVUPDATE_PATH, {"--quit-after-start"},
      {{"XDG_DATA_HOME", GetFolderRoots().localAppData}, {"QT_QPA_PLATFORM", "offscreen"}});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadFile(SettingsFilePath()), SettingsFileText(expected));
}

}  // namespace
}  // namespace qv::test
