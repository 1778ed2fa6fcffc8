#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fixtures.h"
#include "setup_dat.h"
#include "temp_dir.h"

namespace qv {
namespace {

using test::SetupText;

struct ReadCase {
  const char* label;
  SetupText text;
  bool handle;          // the factory hands back a handle
  std::string message;  // "" when the read succeeds
};

TEST(SetupDatRead, EachRuleStopsTheReadWithItsMessage) {
  const SetupText ok = SetupText::Valid();
  const std::vector<ReadCase> cases = {
      {"valid", ok, true, ""},
      {"version then empty lines", ok.with("VERSION", "1\r\n\r\n\r\n"), true, ""},
      {"empty line before version", ok.with("VERSION", "\r\n1"), true, ""},
      {"no VERSION", ok.without("VERSION"), false, "VERSION section is missing"},
      {"two VERSION", ok.plus("VERSION", "1"), false, "Too many VERSION sections"},
      {"VERSION empty", ok.with("VERSION", ""), false, "VERSION is missing or invalid"},
      {"VERSION text", ok.with("VERSION", "one"), false, "VERSION is missing or invalid"},
      {"VERSION 2", ok.with("VERSION", "2"), false,
       "Setup.dat Version 2 is not supported by this application - check for newer software"},
      {"no DEVICE", ok.without("DEVICE"), true, "DEVICE section is missing"},
      {"two DEVICE", ok.plus("DEVICE", "Type=QV-3310"), true,
       "The setup.dat file is corrupted - Too many DEVICE sections"},
      {"no FILES", ok.without("FILES"), true, "FILES section is missing"},
      {"two FILES", ok.plus("FILES", ""), true, "Too many FILES sections"},
      {"two FILES in another case", ok.plus(" files ", ""), true, "Too many FILES sections"},
      {"headers in any case", ok.without("VERSION").plus(" Version ", "1"), true, ""},
      {"Type empty", ok.device("Type", "  "), true, " [DEVICE] Type setting is missing or invalid"},
      {"Type unknown", ok.device("Type", "QV-9999"), true,
       "The device QV-9999 specified in the [DEVICE] Type setting is unknown or unsupported by "
       "this application"},
      {"ID empty", ok.device("ID", ""), true, "[DEVICE] ID setting is missing or invalid"},
      {"ID with a slash", ok.device("ID", "../x"), true,
       "[DEVICE] ID setting is missing or invalid"},
      {"ID dot-dot", ok.device("ID", ".."), true, "[DEVICE] ID setting is missing or invalid"},
      {"ID with a colon", ok.device("ID", "C:x"), true,
       "[DEVICE] ID setting is missing or invalid"},
      {"Image empty", ok.device("Image", ""), true,
       " [DEVICE] Image setting is missing or invalid"},
      {"Image text", ok.device("Image", "12a"), true, "[DEVICE] Image setting is non-numeric"},
      {"Image past 32 bits", ok.device("Image", "4294967296"), true,
       "[DEVICE] Image setting is non-numeric"},
      {"Image past a double", ok.device("Image", "1e400"), true,
       "[DEVICE] Image setting is non-numeric"},
      {"DisplayVersion empty", ok.device("DisplayVersion", ""), true,
       "[DEVICE] DisplayVersion setting is missing or invalid"},
      {"IDName empty", ok.device("IDName", ""), true,
       "[DEVICE] IDName setting is missing or invalid"},
      {"FILES trailing bar", ok.with("FILES", "a.bin|100|"), true,
       "Field 2 on line 1 of the FILES section is blank"},
      {"FILES line of spaces", ok.with("FILES", "boot.x|100\r\n   "), true,
       "Field 0 on line 2 of the FILES section is blank"},
      {"FILES one field", ok.with("FILES", "a.bin"), true,
       "Line 1 in the FILES section has too few fields"},
      {"FILES empty line counts", ok.with("FILES", "boot.x|100\r\n\r\nmain.x|big"), true,
       "TLine 3 in the FILES section specifies a non-numeric file length"},
      {"FILES size past a double", ok.with("FILES", "boot.x|1e999"), true,
       "TLine 1 in the FILES section specifies a non-numeric file length"},
      {"no BOOT", ok.without("BOOT").without("APPLICATION"), true, "BOOT section is missing"},
      {"two APPLICATION", ok.plus("APPLICATION", ""), true, "Too many APPLICATION sections"},
      {"no SCRIPT", ok.without("SCRIPT"), true, "SCRIPT section is missing"},
      {"no FINALIZE", ok.without("FINALIZE"), true, "FINALIZE section is missing"},
      {"BOOT empty", ok.with("BOOT", "\r\n"), true,
       "No boot file could be found in the BOOT section"},
      {"BOOT unknown", ok.with("BOOT", "other.x"), true,
       "The boot file other.x specified in the BOOT section is not listed in the FILES section."},
      {"BOOT trailing spaces stay", ok.with("BOOT", "boot.x  "), true,
       "The boot file boot.x   specified in the BOOT section is not listed in the FILES section."},
      {"BOOT lines run together", ok.with("BOOT", "boot\r\n.x"), true, ""},
      {"BOOT other case", ok.with("BOOT", "BOOT.X"), true, ""},
      {"BOOT line break inside a line break", ok.with("BOOT", "boot\r\r\n\n.x"), true, ""},
      {"VERSION line break inside a line break", ok.with("VERSION", "1\r\r\n\n"), true, ""},
      {"APPLICATION blank field", ok.with("APPLICATION", "1||main.x"), true,
       "Field 1 on line 1 of the APPLICATION section is blank"},
      {"APPLICATION two fields", ok.with("APPLICATION", "1|Main"), true,
       "Line 1 in the APPLICATION section has too few fields"},
      {"APPLICATION file number", ok.with("APPLICATION", "one|Main|main.x"), true,
       "Line 1 in the APPLICATION section specifies a non-numeric file number"},
      {"APPLICATION empty lines do not count",
       ok.with("APPLICATION", "\r\n1|Main|main.x\r\n\r\n2|B|b.x"), true,
       "The application file b.x specified on line 2 of the APPLICATION section  is not listed "
       "in the FILES section."},
      {"SCRIPT unknown", ok.with("SCRIPT", "\r\n  other.apf "), true,
       "The script file other.apf specified on line 1 of the SCRIPT section  is not listed in "
       "the FILES section."},
      {"FINALIZE without percent", ok.with("FINALIZE", "DISPLAY"), true,
       "Line 1 in the FINALIZE is not understood. This firmware setup may not be supported by "
       "this application!"},
      {"FINALIZE unknown command", ok.with("FINALIZE", "WAIT%10\r\n\r\nRUN%x"), true,
       "Line 2 in the FINALIZE is not understood. This firmware setup may not be supported by "
       "this application!"},
      {"PROG two arguments", ok.with("FINALIZE", "PROG%1%2"), true,
       "PROC commmand in FINALIZE on line 1 has too few arguments"},
      {"PROG first argument", ok.with("FINALIZE", "PROG%x%1%2"), true,
       "First argument to PROC commmand in FINALIZE on line 1 is invalid"},
      {"PROG third argument", ok.with("FINALIZE", "PROG%1%1%2s"), true,
       "Second Argument to PROC commmand in FINALIZE on line 1 is invalid"},
      {"WAIT argument", ok.with("FINALIZE", "WAIT%soon"), true,
       "Argument to WAIT commmand in FINALIZE on line 1 is invalid"},
      {"WAIT argument past a double", ok.with("FINALIZE", "WAIT%1e400"), true,
       "Argument to WAIT commmand in FINALIZE on line 1 is invalid"},
      {"statements in any case",
       ok.with("FINALIZE", "display%Hello\r\nwait% 100 \r\nprog% 1 %2%5000\r\nCommand%X"), true,
       ""},
  };
  test::TempDir dir;
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = dir.write("setup.dat", c.text.str());
    std::string message = "stale";
    auto handle = clsSetupDat().AReadFile(path, message);
    EXPECT_EQ(handle != nullptr, c.handle);
    EXPECT_EQ(message, c.message);
    if (handle) {
      EXPECT_EQ(handle->propVersion(), 1);
    }
  }
}

TEST(SetupDatRead, MissingFileAndWrongClass) {
  test::TempDir dir;
  std::string message;
  EXPECT_EQ(clsSetupDat().AReadFile(dir.str() + "/setup.dat", message), nullptr);
  EXPECT_EQ(message, "setup.dat not found");

  const std::string path = dir.write("setup.dat", SetupText::Valid().str());
  EXPECT_EQ(clsSetupDat1().AReadFile(path, message), nullptr);
  EXPECT_EQ(message, "clsSetupDat1 cannot instantiate clsSetupDat classes");

  // Called directly, the reader checks the version value itself.
  clsSetupDat1 dat;
  EXPECT_FALSE(
      dat.A_ReadFile(dir.write("v3.dat", SetupText::Valid().with("VERSION", "3").str()), message));
  EXPECT_EQ(message,
            "Setup.dat version 3 is not supported by this application version, please check for "
            "updated software");
  EXPECT_FALSE(
      dat.A_ReadFile(dir.write("vx.dat", SetupText::Valid().with("VERSION", "x").str()), message));
  EXPECT_EQ(message, "VERSION information is missing or invalid");
}

TEST(SetupDatRead, OnlyARegularFileOfAtMostOneMebibyte) {
  test::TempDir dir;
  const std::string valid = SetupText::Valid().str() + "[NOTES]\r\n";
  const std::string largest = valid + std::string(kMaxSetupDatBytes - valid.size(), 'n');
  std::string message;
  EXPECT_NE(clsSetupDat().AReadFile(dir.write("a/setup.dat", largest), message), nullptr);
  EXPECT_EQ(message, "");
  EXPECT_EQ(clsSetupDat().AReadFile(dir.write("b/setup.dat", largest + " "), message), nullptr);
  EXPECT_EQ(message, "Error reading setup.dat: File too large");
  clsSetupDat1 dat;
  EXPECT_FALSE(dat.A_ReadFile(dir.str() + "/b/setup.dat", message));
  EXPECT_EQ(message, "Error reading setup.dat: File too large");

  const std::string fifo = dir.str() + "/setup.dat";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(clsSetupDat().AReadFile(fifo, message), nullptr);
  EXPECT_EQ(message, "Error reading setup.dat: Not a regular file");
}

TEST(SetupDatRead, FieldsOfAValidFile) {
  test::TempDir dir;
  const auto text = SetupText::Valid()
                        .device("Type", "qv-3360")
                        .with("FILES", "c.txt|4\r\nz.apf|3\r\nb.x|2\r\nA.X|1")
                        .with("BOOT", "b.x")
                        .with("APPLICATION", " 7 | Main app | A.X |extra")
                        .with("SCRIPT", "z.apf")
                        .with("FINALIZE", "\r\nDISPLAY%Done\r\n\r\nWAIT%100")
                        .with("NOTES", "  first\r\n\r\nlast");
  clsSetupDat1 dat;
  std::string message;
  ASSERT_TRUE(dat.A_ReadFile(dir.write("setup.dat", text.str()), message)) << message;
  int32_t type = 0, image = 0;
  std::string id, idName, display;
  dat.AGetDeviceSectionInfo(type, id, idName, image, display);
  EXPECT_EQ(type, 3);
  EXPECT_EQ(id, "0001");
  EXPECT_EQ(idName, "Standard unit");
  EXPECT_EQ(image, 12);
  EXPECT_EQ(display, "V1.2");

  std::vector<std::string> names;
  for (int32_t i = 1; i <= dat.propNumSetupFiles(); ++i) {
    int32_t size = 0;
    names.push_back(dat.AGetSetupFileInfo(i, size));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"A.X", "b.x", "z.apf", "c.txt"}));
  int32_t size = -5;
  EXPECT_EQ(dat.AGetSetupFileInfo(5, size), "");
  EXPECT_EQ(size, -5);

  int32_t num = 0;
  std::string title, name;
  dat.AGetAppFileInfo(1, num, title, name);
  EXPECT_EQ(num, 7);
  EXPECT_EQ(title, "Main app");
  EXPECT_EQ(name, "A.X");
  dat.AGetAppFileInfo(2, num, title, name);
  EXPECT_EQ(num, -1);
  EXPECT_EQ(title + name, "");
  EXPECT_EQ(dat.prop_ScriptFileName(1), "z.apf");
  EXPECT_EQ(dat.prop_ScriptFileName(0), "");
  EXPECT_EQ(dat.prop_Finalization(), "DISPLAY%Done\r\nWAIT%100\r\n");
  EXPECT_EQ(dat.prop_Notes(), "  first\r\n\r\nlast");
}

TEST(SetupDatSort, GroupsThenNamesIgnoringCase) {
  // Names, with "#2" for the second of two equal names: they keep their order.
  const struct {
    std::vector<std::string> given, sorted;
  } cases[] = {
      {{"c.txt", "z.apf", "b.x", "A.X", "a.x#2", "m.APF", "B.txt"},
       {"A.X", "a.x#2", "b.x", "m.APF", "z.apf", "B.txt", "c.txt"}},
      {{"a.x", "b.x", "a.apf", "b.txt"}, {"a.x", "b.x", "a.apf", "b.txt"}},
      {{"a.x", "b.x", "a.apf", "c.txt", "B.txt"}, {"a.x", "b.x", "a.apf", "B.txt", "c.txt"}},
      {{"a.x", "b.x", "a.txt", "a.apf"}, {"a.x", "b.x", "a.apf", "a.txt"}},
      {{"b.X", "a.x"}, {"a.x", "b.X"}},
      {{"a.x", "A.x#2"}, {"a.x", "A.x#2"}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    std::vector<clsSetupDat1::SetupFile> files;
    for (const std::string& name : c.given) {
      const bool second = name.ends_with("#2");
      files.push_back({name.substr(0, name.size() - (second ? 2 : 0)), second ? 2 : 1});
    }
    SortSetupFiles(files);
    std::vector<std::string> names;
    for (const auto& f : files) names.push_back(f.FileName + (f.Size == 2 ? "#2" : ""));
    EXPECT_EQ(names, c.sorted);
  }
}

TEST(SetupDatHandle, BaseClassIsInert) {
  clsSetupDat base;
  std::string message;
  EXPECT_FALSE(base.ASetDeviceSectionInfo(1, "0001", "x", 1, "y", message));
  EXPECT_EQ(message, "You cannot call the ASetDeviceSectionInfo function on an abstract class!");
  EXPECT_FALSE(base.AAddSetupFile("a", 1, message));
  EXPECT_EQ(message, "You cannot call the AAddSetupFile function on an abstract class!");
  EXPECT_FALSE(base.AWriteFile("/nonexistent/setup.dat", message));
  EXPECT_EQ(message, "You cannot call this function from the abstraction class!");
  base.Notes("ignored");
  EXPECT_EQ(base.Notes(), "");
  EXPECT_EQ(base.propVersion(), -1);
  int32_t type = 9, image = 9;
  std::string id = "x", idName = "x", display = "x";
  base.AGetDeviceSectionInfo(type, id, idName, image, display);
  EXPECT_EQ(type, 0);
  EXPECT_EQ(image, -1);
  EXPECT_EQ(id + idName + display, "");
}

TEST(SetupDatAdders, ChecksInOrder) {
  clsSetupDat1 dat;
  std::string m;
  struct Case {
    bool ok;
    std::string message;
  };
  auto run = [&](bool ok) { return Case{ok, m}; };
  const std::vector<std::pair<Case, Case>> cases = {
      {run(dat.AAddSetupFile("", 5, m)), {false, "Zero length filename"}},
      {run(dat.AAddSetupFile("a.x", 0, m)), {false, "Invalid file name"}},
      {run(dat.AAddSetupFile("a.x", 10, m)), {true, ""}},
      {run(dat.AAddSetupFile("b.apf", 20, m)), {true, ""}},
      {run(dat.A_SetBootFile("", m)), {false, "Zero length filename!"}},
      {run(dat.A_SetBootFile("c.x", m)),
       {false, "The file c.x doesn't exist in the list of setup files!"}},
      {run(dat.A_SetBootFile("A.X", m)), {true, ""}},
      {run(dat.A_AddAppFile(-1, "", "", m)), {false, "Invalid FileNum!"}},
      {run(dat.A_AddAppFile(0, "", "", m)), {false, "Zero length FileName!"}},
      {run(dat.A_AddAppFile(0, "", "a.x", m)), {false, "Zero length FileTitle!"}},
      {run(dat.A_AddAppFile(0, "T", "q.x", m)),
       {false, "The file q.x doesn't exist in the list of setup files!"}},
      {run(dat.A_AddAppFile(0, "T", "a.x", m)), {true, ""}},
      {run(dat.A_AddScriptFile("", m)), {false, "Zero length FileName!"}},
      {run(dat.A_AddScriptFile("c.apf", m)),
       {false, "The file c.apf doesn't exist in the list of setup files!"}},
      {run(dat.A_AddScriptFile("B.APF", m)), {true, ""}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cases[i].first.ok, cases[i].second.ok);
    EXPECT_EQ(cases[i].first.message, cases[i].second.message);
  }
  EXPECT_EQ(dat.propNumSetupFiles(), 2);
  EXPECT_EQ(dat.prop_NumAppFiles(), 1);
  EXPECT_EQ(dat.prop_NumScripts(), 1);
  EXPECT_EQ(dat.prop_BootFile(), "A.X");
}

clsSetupDat1 BuiltDescription(const std::string& notes) {
  clsSetupDat1 dat;
  std::string m;
  EXPECT_TRUE(dat.ASetDeviceSectionInfo(3, "0002", "Special unit", 14, "V1.4 beta", m));
  EXPECT_TRUE(dat.AAddSetupFile("boot.x", 100, m));
  EXPECT_TRUE(dat.AAddSetupFile("main.x", 200, m));
  EXPECT_TRUE(dat.AAddSetupFile("init.apf", 30, m));
  EXPECT_TRUE(dat.A_SetBootFile("boot.x", m));
  EXPECT_TRUE(dat.A_AddAppFile(1, "Main", "main.x", m));
  EXPECT_TRUE(dat.A_AddScriptFile("init.apf", m));
  dat.prop_Finalization("DISPLAY%Done\r\nPROG%2%1%5000\r\n");
  dat.prop_Notes(notes);
  return dat;
}

TEST(SetupDatWrite, BytesAndReadBack) {
  test::TempDir dir;
  const clsSetupDat1 dat = BuiltDescription("Fixes\r\n  line two");
  std::string m;
  const std::string path = dir.str() + "/setup.dat";
  dir.write("setup.dat", "old content that is longer than nothing");
  ASSERT_TRUE(dat.AWriteFile(path, m)) << m;
  EXPECT_EQ(test::ReadFile(path),
            "[VERSION]\r\n1\r\n"
            "[DEVICE]\r\nType=QV-3360\r\nID=0002\r\nIDName=Special unit\r\nImage=14\r\n"
            "DisplayVersion=V1.4 beta\r\n"
            "[FILES]\r\nboot.x|100\r\nmain.x|200\r\ninit.apf|30\r\n"
            "[BOOT]\r\nboot.x\r\n"
            "[APPLICATION]\r\n1|Main|main.x\r\n"
            "[SCRIPT]\r\ninit.apf\r\n"
            "[FINALIZE]\r\nDISPLAY%Done\r\nPROG%2%1%5000\r\n\r\n"
            "[NOTES]\r\nFixes\r\n  line two\r\n");

  clsSetupDat1 back;
  ASSERT_TRUE(back.A_ReadFile(path, m)) << m;
  EXPECT_EQ(back.FormatText(), dat.FormatText());
  EXPECT_EQ(back.prop_Notes(), dat.prop_Notes());
  EXPECT_EQ(back.prop_Finalization(), dat.prop_Finalization());

  // Saving what was read gives the same file again.
  ASSERT_TRUE(back.AWriteFile(path, m));
  clsSetupDat1 again;
  ASSERT_TRUE(again.A_ReadFile(path, m));
  EXPECT_EQ(again.FormatText(), dat.FormatText());
}

TEST(SetupDatWrite, NotesAndTypeEdges) {
  test::TempDir dir;
  std::string m;
  clsSetupDat1 noNotes = BuiltDescription("");
  const std::string path = dir.str() + "/setup.dat";
  ASSERT_TRUE(noNotes.AWriteFile(path, m));
  EXPECT_EQ(test::ReadFile(path).find("[NOTES]"), std::string::npos);
  clsSetupDat1 back;
  ASSERT_TRUE(back.A_ReadFile(path, m));
  EXPECT_EQ(back.prop_Notes(), "");

  // Notes keep their exact text through any number of saves.
  for (const std::string notes : {"one line", "two\r\n", "\r\n", "a\r\n\r\n\r\nb"}) {
    SCOPED_TRACE(notes);
    clsSetupDat1 saved = BuiltDescription(notes);
    for (int round = 0; round < 2; ++round) {
      ASSERT_TRUE(saved.AWriteFile(path, m));
      EXPECT_TRUE(test::ReadFile(path).ends_with("[NOTES]\r\n" + notes + "\r\n"));
      ASSERT_TRUE(saved.A_ReadFile(path, m)) << m;
      EXPECT_EQ(saved.prop_Notes(), notes);
    }
  }

  clsSetupDat1 odd = BuiltDescription("");
  odd.ASetDeviceSectionInfo(7, "0001", "x", 1, "y", m);
  EXPECT_NE(odd.FormatText().find("[DEVICE]\r\nType=\r\n"), std::string::npos);
}

TEST(SetupDatWrite, UnwritablePath) {
  test::TempDir dir;
  std::string m;
  const std::string path = dir.str() + "/missing/setup.dat";
  EXPECT_FALSE(BuiltDescription("").AWriteFile(path, m));
  EXPECT_EQ(m, "Cannot write " + path + " -No such file or directory");
}

}  // namespace
}  // namespace qv
