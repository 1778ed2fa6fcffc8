/*
 * Builds small firmware packages on disk and loads them back as version records for the device
 * tests. TypicalPackage describes the contents, and MakeVersion turns that description into files,
 * using TekHexProgram for programs and ScriptText for scripts. Each file is written and declared
 * in a clsSetupDat1 with the same text, so the declared size matches the disk. setup.dat is
 * written after all of them, and only then is the folder loaded.
 */
#include "version_package.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "device_types.h"
#include "tekhex.h"

namespace qv::test {

namespace {

// Binary mode keeps CR LF as written on every platform, so the file's length equals the
// text.size() that MakeVersion declares.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The title's length is part of the text and is computed from it: TESTS.APF gives "Script
// TESTS.APF", 16 characters, hence "0,-1,3,16". The id is written in decimal, so 0x30005 becomes
// 196613.
std::string ScriptText(int32_t fileId, const std::string& name) {
  const std::string title = "Script " + name;
  return std::to_string(fileId) + "\r\n2\r\n0,-1,3," + std::to_string(title.size()) + "\r\n" +
         title + "\r\n7,-1,1,2\r\n42\r\n";
}

}  // namespace

// Data bytes count upwards through the records and wrap after 0xFF: record 1 lies at address + 16
// and holds 0x10 to 0x1F. The termination record has no data and carries the start address.
std::string TekHexProgram(int records, uint32_t address) {
  std::string text;
  for (int i = 0; i < records; ++i) {
    std::string bytes;
    for (int k = 0; k < 16; ++k) bytes += static_cast<char>((i * 16 + k) & 0xFF);
    text += sim::EncodeTekHex(sim::kTekHexData, address + 16 * i, bytes) + "\r\n";
  }
  return text + sim::EncodeTekHex(sim::kTekHexTermination, address, "") + "\r\n";
}

PackageContents TypicalPackage(int32_t deviceType) {
  // Types other than 2 and 3 take the 3310R prefix; type 3 yields 3360R103A.X and 3360R103B.X.
  const std::string prefix = deviceType == 2 ? "4480R" : deviceType == 3 ? "3360R" : "3310R";
  PackageContents contents;
  contents.deviceType = deviceType;
  contents.apps = {{1, DeviceTypeName(deviceType) + " Main Application", prefix + "103A.X"},
                   {2, "Line Tests", prefix + "103B.X"}};
  contents.scripts = {{"TESTS.APF", 0x30005}};
  return contents;
}

std::shared_ptr<clsFirmVersion> MakeVersion(const std::string& folder,
                                            const PackageContents& contents) {
  std::filesystem::create_directories(folder);
  clsSetupDat1 setup;
  std::string error;
  // A replacement from fileTexts is chosen before the size is taken, so the declared size is that
  // of the text really written.
  auto add = [&](const std::string& name, std::string text) {
    if (const auto given = contents.fileTexts.find(name); given != contents.fileTexts.end()) {
      text = given->second;
    }
    WriteText(folder + "/" + name, text);
    if (!setup.AAddSetupFile(name, static_cast<int32_t>(text.size()), error)) {
      ADD_FAILURE() << error;
    }
  };
  setup.ASetDeviceSectionInfo(contents.deviceType, "0001", "Standard", contents.image,
                              contents.display, error);
  add("BOOT.X", TekHexProgram(contents.bootRecords, 0x8000));
  EXPECT_TRUE(setup.A_SetBootFile("BOOT.X", error)) << error;
  uint32_t address = 0x10000;
  for (const auto& app : contents.apps) {
    // An application file listed under two numbers is written and declared once, but each entry is
    // still added as an application. New files start 0x1000 apart, at 0x10000 and 0x11000 for the
    // typical two; three records fill only 0x30 bytes of that.
    if (!std::filesystem::exists(folder + "/" + app.name)) {
      add(app.name, TekHexProgram(3, address));
      address += 0x1000;
    }
    EXPECT_TRUE(setup.A_AddAppFile(app.number, app.title, app.name, error)) << error;
  }
  for (const auto& script : contents.scripts) {
    add(script.name, ScriptText(script.fileId, script.name));
    EXPECT_TRUE(setup.A_AddScriptFile(script.name, error)) << error;
  }
  setup.prop_Finalization(contents.finalization);
  EXPECT_TRUE(setup.AWriteFile(folder + "/setup.dat", error)) << error;
  auto version = std::make_shared<clsFirmVersion>();
  // A failed expectation doesn't stop the function, so the caller receives the record even when
  // loading failed.
  EXPECT_TRUE(version->A_LoadVersionFromPath(folder, contents.release))
      << version->prop_CorruptionMessage();
  return version;
}

}  // namespace qv::test
