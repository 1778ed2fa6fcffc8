/*
 * Drives the version builder without a window: tests fill in entries, run the build with a
 * callback in place of the save dialog, then check the boxes shown, the result and the archive.
 * The first tests call the rules for derived values directly; the next follow how one entry
 * changes others; the rest run the build through its checks, the writing of setup.dat and the
 * archive, and the import into a database. Most cases sit in tables whose loops call Reset first,
 * so entries, recorded boxes and the default answer do not carry over, while files in the
 * temporary folders do.
 */
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>

#include "builder_fixture.h"
#include "builder_rules.h"
#include "version_db.h"
#include "version_package.h"

namespace fs = std::filesystem;

namespace qv::test {
namespace {

// Common tail of the two numbering questions, the one for a lower release number and the one for
// an identical release.
const std::string kRebuild =
    "\r\nIf you continue to build this version you will directly violate the sequential "
    "numbering constraint!\r\nONLY CLICK YES IF YOU ARE RE-BUILDING A BROKEN VERSION!";

TEST(BuilderRules, DerivedValuesFromFileNames) {
  // The display takes what follows the "R" in each stem and puts a point after its first
  // character: "3310R102A.X" gives "102A", then "1.02A". The parts are joined with single spaces,
  // and no names give an empty text.
  struct Case {
    std::vector<std::string> names;
    std::string display;
  } cases[] = {
      {{"3310R102A.X", "3310R105B.X"}, "1.02A 1.05B"},
      {{"3310R105B.X", "3310R102A.X"}, "1.02A 1.05B"},  // sorted by the last letter
      {{"3310r2001.x", "3310R103C.X"}, "1.03C 2.001"},  // a digit sorts as "Z"
      {{"3310R.X"}, ""},                                // nothing after the "R"
      {{"BOOT.X"}, "B.OOT"},                            // no "R": the whole stem
      {{}, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VersionDisplayFromFiles(c.names), c.display) << c.names.size();
  }

  // The number is the distance of the stem's last character from "A", whatever its case: "b" gives
  // 1 and "Z" gives 25. A digit is not refused but goes negative: "3" is character 51 and "A" is
  // 65, hence -14. An empty stem has no last character and gives an empty text.
  struct Number {
    const char* name;
    const char* number;
  } numbers[] = {{"3310R102A.X", "0"},
                 {"3310R102b.x", "1"},
                 {"3310R102Z.X", "25"},
                 {"3310R1023.X", "-14"},
                 {".X", ""}};
  for (const auto& n : numbers) EXPECT_EQ(DefaultProgramNumber(n.name), n.number) << n.name;

  // The kind depends on the extension without regard to case, and whatever begins with ".x" counts
  // as an application, so "a.xyz" does too.
  EXPECT_EQ(KindOfSetupFile("main.X"), SetupFileKind::Application);
  EXPECT_EQ(KindOfSetupFile("a.xyz"), SetupFileKind::Application);
  EXPECT_EQ(KindOfSetupFile("Tests.APF"), SetupFileKind::Script);
  EXPECT_EQ(KindOfSetupFile("data.bin"), SetupFileKind::File);
  EXPECT_EQ(DefaultIDName(3, "0001"), "Hardware Rev 1.00");
  EXPECT_EQ(DefaultIDName(2, "0001"), "Hardware Rev 2.00");
  EXPECT_EQ(DefaultIDName(1, "0002"), "");
  // Only a bare line feed gains a carriage return; the "\r\n" already in the text is not doubled.
  EXPECT_EQ(WithCrLf("a\nb\r\nc\n"), "a\r\nb\r\nc\r\n");
}

TEST(BuilderRules, DefaultFinalizationOfEachModel) {
  // The result tells whether the model is known, not whether it has statements: type 3 returns
  // true and still empties the text. The texts are compared exactly, down to the space in "WAIT%
  // 1000" that type 1 has and type 2 lacks.
  struct Case {
    int32_t type;
    bool offered;
    std::string text;
  } cases[] = {
      {1, true,
       "DISPLAY% Setting Up USB Descriptors\r\nPROG%4%1%5000\r\nWAIT% 1000\r\n"
       "DISPLAY%Configuring Bootloader\r\nCOMMAND%>HN16=0%OK\r\nCOMMAND%>HN17=0%OK\r\n"
       "PROG%6%1%5000\r\nWAIT%1000\r\n"},
      {2, true,
       "DISPLAY% Setting Up USB Descriptors\r\nPROG%4%1%5000\r\nWAIT%1000\r\n"
       "DISPLAY%Configuring Bootloader\r\nCOMMAND%>HN6=0%OK\r\nCOMMAND%>HN7=0%OK\r\n"
       "PROG%6%1%5000\r\nWAIT%1000\r\n"},
      {3, true, ""},
      {0, false, "typed"},
  };
  for (const auto& c : cases) {
    // Starts from "typed" in each round, so that an unknown type can be seen to leave the user's
    // text alone while a known one replaces it.
    std::string text = "typed";
    EXPECT_EQ(DefaultFinalization(c.type, text), c.offered) << c.type;
    EXPECT_EQ(text, c.text) << c.type;
  }
}

using BuilderEntries = BuilderTest;

// Each case acts on a new builder, compares every box text in order, then checks the entries. An
// ASSERT inside a check returns from that lambda only, so the cases after it still run.
TEST_F(BuilderEntries, TheCasesOfTheBuilder) {
  struct Case {
    const char* name;
    std::function<void(BuilderTest&)> act;
    std::vector<std::string> boxes;
    std::function<void(BuilderTest&)> check;
  } cases[] = {
      {"two applications give the display, program numbers and titles",
       [](BuilderTest& t) {
         t.builder_->ChooseSetupDatVersion(kSetupDatVersion1);
         t.builder_->ChooseDeviceType("QV-3310");
         t.builder_->AddSetupFiles({t.Source("3310R102A.X"), t.Source("3310R105B.X")});
       },
       {},
       [](BuilderTest& t) {
         const auto& b = *t.builder_;
         EXPECT_EQ(b.versionDisplay(), "1.02A 1.05B");
         ASSERT_EQ(b.appRows().size(), 2u);
         EXPECT_EQ(b.appRows()[0].programNumber, "0");
         EXPECT_EQ(b.appRows()[0].title, "QV-3310 Primary Application");
         EXPECT_EQ(b.appRows()[1].programNumber, "1");
         EXPECT_EQ(b.appRows()[1].title, "QV-3310 Instrument Suite Application");
         EXPECT_TRUE(b.appRows()[0].store && b.appRows()[1].store);
         // Both applications are offered as boot file, but none is picked: the entry stays empty
         // until ChooseBootFile is called.
         EXPECT_EQ(b.bootChoices(), (std::vector<std::string>{"3310R102A.X", "3310R105B.X"}));
         EXPECT_EQ(b.bootFile(), "");
       }},
      {"a QV-4480 file is refused for a QV-3310",
       [](BuilderTest& t) {
         t.builder_->ChooseDeviceType("QV-3310");
         // A file added alone and a file added in a group are reported with different wording
         // ("files" against "file"), so both calls are needed. In the group, the refused file does
         // not hold back the one that matches.
         t.builder_->AddSetupFiles({t.Source("4480R100A.X")});
         t.builder_->AddSetupFiles({t.Source("4480R100B.X"), t.Source("3310R100A.X")});
       },
       {"The application files 4480R100A.X cannot be added as it doesn't match the device type!",
        "The application file 4480R100B.X cannot be added as it doesn't match the device type!"},
       [](BuilderTest& t) {
         ASSERT_EQ(t.builder_->setupFiles().size(), 1u);
         EXPECT_EQ(t.builder_->setupFiles()[0].name, "3310R100A.X");
       }},
      {"duplicates are collected and reported, the rest is added",
       [](BuilderTest& t) {
         t.builder_->ChooseDeviceType("QV-3310");
         t.builder_->AddSetupFiles({t.Source("a.bin"), t.Source("TESTS.APF")});
         // Names are compared without folder or case, so "other/A.BIN" collides with "a.bin". In a
         // group, setup.dat is left out without a box, and the duplicates share a single message.
         t.builder_->AddSetupFiles({t.Source("other/A.BIN"), t.Source("setup.dat"),
                                    t.Source("c.txt"), t.Source("other/tests.apf")});
       },
       {"The file(s) A.BIN,tests.apf could not be added as matching file names already exist in "
        "the setup!"},
       [](BuilderTest& t) {
         EXPECT_EQ(t.BoxTitles(), std::vector<std::string>{"Duplicates detected"});
         ASSERT_EQ(t.builder_->setupFiles().size(), 3u);
         EXPECT_EQ(t.builder_->setupFiles()[2].name, "c.txt");
         EXPECT_EQ(t.builder_->setupFiles()[2].sourcePath, t.temp_.str() + "/src/c.txt");
       }},
      {"one file: setup.dat, a duplicate, a .x without a device type",
       [](BuilderTest& t) {
         // The .x file comes before any device type, so there is nothing to match its name
         // against. Unlike in a group, setup.dat added alone does get a message, and the duplicate
         // has its own title and wording.
         t.builder_->AddSetupFiles({t.Source("3310R100A.X")});
         t.builder_->ChooseDeviceType("QV-3310");
         t.builder_->AddSetupFiles({t.Source("Setup.DAT")});
         t.builder_->AddSetupFiles({t.Source("x.bin")});
         t.builder_->AddSetupFiles({t.Source("other/X.bin")});
       },
       {"Unknown device format - cannot determine correct .x format!",
        "You cannot add setup.dat as it conflicts with the setup process!",
        "The file X.bin cannot be added because this filename already exists in the setup!"},
       [](BuilderTest& t) {
         EXPECT_EQ(t.BoxTitles()[2], "Duplicate File");
         ASSERT_EQ(t.builder_->setupFiles().size(), 1u);
       }},
      {"removing a file removes its rows and an unchosen boot file",
       [](BuilderTest& t) {
         t.FillValid();
         // The files move up after a removal: TESTS.APF is at index 2 at first and at index 1 once
         // the boot file has gone.
         t.builder_->RemoveSetupFile(0);  // 3310R102A.X, the boot file
         t.builder_->RemoveSetupFile(1);  // TESTS.APF
       },
       {},
       [](BuilderTest& t) {
         const auto& b = *t.builder_;
         EXPECT_EQ(b.bootFile(), "");
         EXPECT_EQ(b.bootChoices(), std::vector<std::string>{"3310R105B.X"});
         ASSERT_EQ(b.appRows().size(), 1u);
         EXPECT_EQ(b.appRows()[0].name, "3310R105B.X");
         EXPECT_TRUE(b.scriptRows().empty());
         EXPECT_EQ(b.versionDisplay(), "1.02A 1.05B");  // not derived again
         EXPECT_FALSE(b.finalization().empty());        // nor rebuilt
       }},
      {"adding files rebuilds the rows and empties the statements",
       [](BuilderTest& t) {
         t.FillValid();
         // Changes the first row by hand to show that the edit is lost: adding a file derives all
         // rows again, and the number goes from 7 back to 0.
         t.builder_->EditAppRow(0, 7, "Edited");
         t.builder_->AddSetupFiles({t.Source("3310R106C.X")});
       },
       {},
       [](BuilderTest& t) {
         const auto& b = *t.builder_;
         EXPECT_EQ(b.appRows()[0].programNumber, "0");
         EXPECT_EQ(b.appRows()[2].programNumber, "2");
         // The letter "C" gives program number 2, for which there is no default title; the row
         // holds a single space, not an empty text.
         EXPECT_EQ(b.appRows()[2].title, " ");
         EXPECT_EQ(b.finalization(), "");
         EXPECT_EQ(b.bootFile(), "");
         EXPECT_EQ(b.versionDisplay(), "1.02A 1.05B 1.06C");
       }},
      {"choosing a device type empties the files and offers its ID codes",
       [](BuilderTest& t) {
         // Starts from full entries so that the checks see them cleared. The new type's ID codes
         // are offered but none is chosen, so ChooseIDCode has to be called again after a change
         // of type.
         t.FillValid();
         t.builder_->ChooseDeviceType("QV-3360");
       },
       {},
       [](BuilderTest& t) {
         const auto& b = *t.builder_;
         EXPECT_TRUE(b.setupFiles().empty());
         EXPECT_TRUE(b.appRows().empty());
         EXPECT_EQ(b.idCodes(), std::vector<std::string>{"0001"});
         EXPECT_EQ(b.idCode(), "");
         EXPECT_TRUE(b.addFilesShown());
         EXPECT_TRUE(b.defaultFinalizationShown());
       }},
      {"an unknown device type hides the add link",
       [](BuilderTest& t) {
         // A known type goes first, so that the unknown one has ID codes to take away.
         t.builder_->ChooseDeviceType("QV-3310");
         t.builder_->ChooseDeviceType("QV-9999");
       },
       {},
       [](BuilderTest& t) {
         EXPECT_TRUE(t.builder_->idCodes().empty());
         EXPECT_FALSE(t.builder_->addFilesShown());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    c.act(*this);
    EXPECT_EQ(BoxTexts(), c.boxes);
    c.check(*this);
  }
}

TEST_F(BuilderEntries, GroupsFollowTheChosenSetupDatVersion) {
  EXPECT_FALSE(builder_->upperGroupShown());
  EXPECT_FALSE(builder_->lowerGroupShown());
  // A version other than 1 can be chosen and opens the upper group, but the lower group needs
  // version 1. The build refuses the other version later.
  builder_->ChooseSetupDatVersion("Version 2");
  EXPECT_TRUE(builder_->upperGroupShown());
  EXPECT_FALSE(builder_->lowerGroupShown());
  builder_->ChooseSetupDatVersion(kSetupDatVersion1);
  EXPECT_TRUE(builder_->lowerGroupShown());
  EXPECT_FALSE(builder_->defaultFinalizationShown());
  // The default statements depend on the model, so the link to them appears only once a known
  // device type is chosen.
  builder_->ChooseDeviceType("QV-4480");
  EXPECT_TRUE(builder_->defaultFinalizationShown());
  builder_->ChooseIDCode("0001");
  EXPECT_EQ(builder_->idName(), "Hardware Rev 2.00");
  EXPECT_EQ(builder_->releaseNumber(), "");  // no database: nothing to count from
}

using BuilderSteps = BuilderTest;

// Each test of the build, broken in turn on otherwise valid entries, ends the build with its
// own message (or its question answered No) before anything is written.
TEST_F(BuilderSteps, EachTestEndsTheBuildWithItsMessage) {
  // A breakage may spoil more than one entry: "QV-9999" also empties the files and ID codes, yet
  // the expected message is about the device type. The checks run in a fixed order and the first
  // failure ends the build, so a change of that order shows up here.
  struct Case {
    const char* name;
    std::function<void(BuilderTest&)> breakIt;
    std::string message;
    BuilderEntry focus;
  } cases[] = {
      {"setup.dat version", [](auto& t) { t.builder_->ChooseSetupDatVersion("Version 2"); },
       "Please select a valid Setup.dat version", BuilderEntry::SetupDatVersion},
      {"device type", [](auto& t) { t.builder_->ChooseDeviceType("QV-9999"); },
       "You must select a valid product type", BuilderEntry::DeviceType},
      {"ID code", [](auto& t) { t.builder_->ChooseIDCode("0002"); }, "You must select an ID Code",
       BuilderEntry::IDCode},
      {"ID name", [](auto& t) { t.builder_->SetIDName(""); },
       "You must type a description of this ID Code", BuilderEntry::IDName},
      {"release number", [](auto& t) { t.builder_->SetReleaseNumber(""); },
       "You must supply a valid release number", BuilderEntry::ReleaseNumber},
      {"version display", [](auto& t) { t.builder_->SetVersionDisplay(""); },
       "You must supply a valid display name for this version (genius!)",
       BuilderEntry::VersionDisplay},
      {"full production refused", [](auto& t) { t.builder_->SetReleaseType(""); },
       "You have chosen to make this a full-production release! Is this your intent?",
       BuilderEntry::ReleaseType},
      {"no setup file",
       [](auto& t) {
         while (!t.builder_->setupFiles().empty()) t.builder_->RemoveSetupFile(0);
       },
       "You must add at least one file to make a valid setup (geeez wake up!)",
       BuilderEntry::SetupFiles},
      {"a source file vanished", [](auto& t) { fs::remove(t.temp_.str() + "/src/readme.txt"); },
       "Setup file " + temp_.str() + "/src/readme.txt doesn't exist anymore!",
       BuilderEntry::SetupFiles},
      {"an empty source file", [](auto& t) { t.Source("readme.txt", ""); },
       "Error adding the setup file readme.txt to setup.dat - Invalid file name",
       BuilderEntry::SetupFiles},
      {"no application file",
       [](auto& t) {
         // Index 0 twice removes both applications, since the second moves up after the first
         // removal. The script and the plain file stay, so the check for at least one file still
         // passes.
         t.builder_->RemoveSetupFile(0);
         t.builder_->RemoveSetupFile(0);
       },
       "You need to add at least one application file (*.x) or this will all end badly!",
       BuilderEntry::ApplicationFiles},
      {"no application stored",
       [](auto& t) {
         // With no application stored the message is a plain demand; with one of the two stored,
         // as in the next case, it is a question that the user may answer Yes.
         t.builder_->SetAppStored(0, false);
         t.builder_->SetAppStored(1, false);
       },
       "You must check at least one application file to be loaded into the flash or you will "
       "create the worlds most expensive coaster!",
       BuilderEntry::ApplicationFiles},
      {"an application not stored, refused", [](auto& t) { t.builder_->SetAppStored(1, false); },
       "You have chosen to include a .x application file but have not chosen to store it to "
       "flash!\r\nIs this your intent? Click 'No' to abort!",
       BuilderEntry::ApplicationFiles},
      {"an empty title", [](auto& t) { t.builder_->EditAppRow(1, 1, ""); },
       "The application file 3310R105B.X has an invalid description",
       BuilderEntry::ApplicationFiles},
      {"a program number used twice", [](auto& t) { t.builder_->EditAppRow(0, 1, "First"); },
       "The application file number 1 has been assigned more than once",
       BuilderEntry::ApplicationFiles},
      {"no boot file", [](auto& t) { t.builder_->ChooseBootFile(""); },
       "Select a boot file or else!", BuilderEntry::BootFile},
      {"a script not stored, refused", [](auto& t) { t.builder_->SetScriptStored(0, false); },
       "You have chosen to include at least one script file that you chose NOT to store it to "
       "flash!\r\nIs this your intent? Click 'No' to abort!",
       BuilderEntry::Scripts},
      {"no statements, refused", [](auto& t) { t.builder_->SetFinalization(""); },
       "You haven't included any finalization script statements!\r\nIs this your intent? Click "
       "'No' to abort!",
       BuilderEntry::Finalization},
      {"a negative program number", [](auto& t) { t.builder_->EditAppRow(0, -1, "First"); },
       "Unable to set applciation file in setup.dat 3310R102A.X - Invalid FileNum!",
       BuilderEntry::ApplicationFiles},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    // Has to follow Reset, which replaces the prompts together with their default answer. With No,
    // the cases that ask a question end the build just as the plain errors do.
    prompts_.setDefaultAnswer(MsgAnswer::No);
    // Writes the source files again too, which restores the one a previous case deleted or
    // emptied.
    FillValid();
    c.breakIt(*this);
    const BuildResult result = BuildToOut();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.message});
    EXPECT_EQ(result.message, c.message);
    EXPECT_EQ(result.focus, c.focus);
    EXPECT_FALSE(result.archiveCreated || result.closeWindow);
    // The output folder is shared by all cases, so an archive left by one of them would also fail
    // those that follow.
    EXPECT_TRUE(fs::is_empty(outDir_));
  }
}

TEST_F(BuilderSteps, ReleaseNumbers) {
  // Spaces around the number are accepted, and a fraction does not reach the name: "2.5" gives 2
  // and "-0.4" gives 0. "-1" is refused, and so is "1e10", which reads as a number but is above
  // 2147483647, the largest 32-bit integer.
  struct Case {
    const char* text;
    const char* archive;  // "" when refused
  } cases[] = {
      {"8", "QV-3310_0001_8_Beta.zip"},
      {" 12 ", "QV-3310_0001_12_Beta.zip"},
      {"0", "QV-3310_0001_0_Beta.zip"},
      {"-0.4", "QV-3310_0001_0_Beta.zip"},
      {"2.5", "QV-3310_0001_2_Beta.zip"},
      {"-1", ""},
      {"1e10", ""},
      {"7x", ""},
      {"abc", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Reset();
    FillValid();
    builder_->SetReleaseNumber(c.text);
    const BuildResult result = BuildToOut();
    if (*c.archive) {
      EXPECT_EQ(result.archivePath, outDir_ + "/" + c.archive);
      EXPECT_TRUE(fs::exists(result.archivePath));
    } else {
      EXPECT_EQ(result.message, "You must supply a valid release number");
    }
  }
}

TEST_F(BuilderSteps, TheSaveDialogStartsInAFolderTheUserMayWrite) {
  FillValid();
  // One builder serves both rounds, because a cancelled build leaves its entries as they were.
  // Only the read-only flag differs: without it the install folder is proposed, with it the
  // application's base folder.
  for (const bool readOnly : {false, true}) {
    FolderRoots roots = GetFolderRoots();
    roots.readOnlyInstall = readOnly;
    SetFolderRoots(roots);
    std::string proposedFolder;
    builder_->Build([&](const std::string& folder, const std::string&) {
      proposedFolder = folder;
      return std::nullopt;  // cancelled
    });
    EXPECT_EQ(proposedFolder, readOnly ? GetAppFolder(AppFolderBase) : roots.installFolder);
  }
}

TEST_F(BuilderSteps, ASuccessfulBuildWritesTheArchiveUnderTheChosenFolder) {
  FillValid();
  // An empty release type means full production: the build asks to confirm it, and the archive
  // name ends after the release number, with no suffix.
  builder_->SetReleaseType("");
  builder_->SetNotes("First line\r\n\r\nlast line");
  std::string proposedFolder, proposedName;
  const BuildResult result =
      builder_->Build([&](const std::string& folder, const std::string& name) {
        proposedFolder = folder;
        proposedName = name;
        return std::optional<std::string>(outDir_ + "/anything.zip");
      });
  EXPECT_EQ(proposedFolder, GetFolderRoots().installFolder);
  EXPECT_EQ(proposedName, "QV-3310_0001_8.zip");
  // With no database linked there is no import question; the build ends with the success box, and
  // the window closes although nothing was imported.
  EXPECT_EQ(BoxTexts(),
            (std::vector<std::string>{
                "You have chosen to make this a full-production release! Is this your intent?",
                "Archive created successfully!"}));
  EXPECT_TRUE(result.archiveCreated && result.closeWindow);
  EXPECT_FALSE(result.imported);
  EXPECT_EQ(result.archivePath, outDir_ + "/QV-3310_0001_8.zip");
  // Only the folder of the chosen path is used; the archive gets the proposed name, whatever name
  // the dialog returned.
  EXPECT_FALSE(fs::exists(outDir_ + "/anything.zip"));

  const auto contents = ArchiveContents(result.archivePath);
  ASSERT_EQ(contents.size(), 5u);
  EXPECT_EQ(contents[0].first, "setup.dat");
  // The number after each file name is its size in bytes: "app A" has 5 and "notes file" has 10.
  // setup.dat comes first in the archive but does not list itself. The statements end with their
  // own line break and the section adds another, hence the blank line before [NOTES].
  EXPECT_EQ(contents[0].second,
            "[VERSION]\r\n1\r\n[DEVICE]\r\nType=QV-3310\r\nID=0001\r\n"
            "IDName=Hardware Rev 2.00\r\nImage=8\r\nDisplayVersion=1.02A 1.05B\r\n"
            "[FILES]\r\n3310R102A.X|5\r\n3310R105B.X|5\r\nTESTS.APF|6\r\nreadme.txt|10\r\n"
            "[BOOT]\r\n3310R102A.X\r\n[APPLICATION]\r\n"
            "0|QV-3310 Primary Application|3310R102A.X\r\n"
            "1|QV-3310 Instrument Suite Application|3310R105B.X\r\n"
            "[SCRIPT]\r\nTESTS.APF\r\n[FINALIZE]\r\n"
            "DISPLAY% Setting Up USB Descriptors\r\nPROG%4%1%5000\r\nWAIT% 1000\r\n"
            "DISPLAY%Configuring Bootloader\r\nCOMMAND%>HN16=0%OK\r\nCOMMAND%>HN17=0%OK\r\n"
            "PROG%6%1%5000\r\nWAIT%1000\r\n\r\n"
            "[NOTES]\r\nFirst line\r\n\r\nlast line\r\n");
  EXPECT_EQ(contents[1], (std::pair<std::string, std::string>{"3310R102A.X", "app A"}));
  EXPECT_EQ(contents[4], (std::pair<std::string, std::string>{"readme.txt", "notes file"}));
}

TEST_F(BuilderSteps, UnstoredFilesAreListedButNotLoaded) {
  FillValid();
  // Has to come after FillValid, because adding files rebuilds the rows. Each of the two changes
  // raises a question, which the default answer Yes lets pass.
  builder_->SetAppStored(1, false);
  builder_->SetScriptStored(0, false);
  prompts_.setDefaultAnswer(MsgAnswer::Yes);
  const BuildResult result = BuildToOut();
  ASSERT_TRUE(result.archiveCreated) << result.message;
  const std::string setup = ArchiveContents(result.archivePath)[0].second;
  EXPECT_NE(setup.find("3310R105B.X|5\r\n"), std::string::npos);
  // The searched text runs across three sections, so it also proves that no second application row
  // and no script name stand between them.
  EXPECT_NE(setup.find("[APPLICATION]\r\n0|QV-3310 Primary Application|3310R102A.X\r\n[SCRIPT]"
                       "\r\n[FINALIZE]"),
            std::string::npos)
      << setup;
}

TEST_F(BuilderSteps, CancellingTheSaveDialogEndsSilently) {
  FillValid();
  const BuildResult result =
      builder_->Build([](const std::string&, const std::string&) { return std::nullopt; });
  // A cancel is told apart from a failure by its empty message and the absence of boxes; the
  // window stays open.
  EXPECT_TRUE(prompts_.boxes().empty());
  EXPECT_FALSE(result.archiveCreated || result.closeWindow);
  EXPECT_EQ(result.message, "");
}

// Failures while writing: the step's message, no archive left behind.
TEST_F(BuilderSteps, WritingFailuresLeaveNoArchive) {
  struct Case {
    const char* name;
    std::function<std::string(BuilderTest&)> breakIt;  // returns the folder chosen
    std::string messageStart;
  } cases[] = {
      {"a source file vanishes after the tests",
       [](auto& t) {
         // The same loss before the build would be caught by the check of the source files. Here
         // it happens later, so the copy step has to report it.
         fs::remove(t.temp_.str() + "/src/TESTS.APF");
         return t.outDir_;
       },
       "Unable to copy file " + temp_.str() + "/src/TESTS.APF - No such file or directory"},
      {"the output folder does not exist", [](auto& t) { return t.outDir_ + "/missing"; },
       "Unable to create the archive QV-3310_0001_8_Beta.zip - "},
      {"the working folder cannot hold setup.dat",
       [](auto& t) {
         fs::create_directories(GetAppFolder(AppFolderTemp));
         // A plain file takes the place of the folder, so that no setup.dat can be created under
         // that path. The folder must go first, since a stream cannot open a directory for
         // writing.
         fs::remove_all(GetAppFolder(AppFolderDecompress));
         std::ofstream(GetAppFolder(AppFolderDecompress)) << "a file, not a folder";
         return t.outDir_;
       },
       "Unable to write the setup.dat file - Cannot write "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    FillValid();
    std::string folder;
    // The breakage runs inside the save callback, after the checks have passed and before anything
    // is written. This is the only point from which the writing steps can be made to fail.
    const BuildResult result = builder_->Build([&](const std::string&, const std::string&) {
      folder = c.breakIt(*this);
      return std::optional<std::string>(folder + "/x.zip");
    });
    ASSERT_EQ(prompts_.boxes().size(), 1u);
    // Only the start is compared, as some of the expected texts leave out the path or cause that
    // follows. rfind with position 0 looks at the beginning alone.
    EXPECT_EQ(result.message.rfind(c.messageStart, 0), 0u) << result.message;
    EXPECT_FALSE(result.archiveCreated || result.closeWindow);
    EXPECT_FALSE(fs::exists(folder + "/QV-3310_0001_8_Beta.zip"));
    std::error_code ec;
    // The error code keeps this from throwing in the other cases, where the path may be a folder
    // that still has files in it.
    fs::remove(GetAppFolder(AppFolderDecompress), ec);  // the file put in the way
  }
}

// A "[" ... "]" or "|" in a value would cut setup.dat when it is read: the build stops.
TEST_F(BuilderSteps, SetupDatThatDoesNotReadBackStopsTheBuild) {
  // The ID name stands before Image in [DEVICE], so "Rev [2]" cuts the section there and Image is
  // reported missing. A title "Main|Suite" makes the row "0|Main|Suite|3310R102A.X", whose third
  // field, "Suite", is then taken for the file name. The last case has no such character: its
  // statement is simply not known.
  struct Case {
    const char* name;
    std::function<void(BuilderTest&)> breakIt;
    std::string message;
  } cases[] = {
      {"brackets in the notes", [](auto& t) { t.builder_->SetNotes("Fixes:\r\n[see list]\r\nok"); },
       "the NOTES section does not read back"},
      {"brackets in a statement",
       [](auto& t) { t.builder_->SetFinalization("DISPLAY%Step [1]\r\nWAIT%100\r\n"); },
       "the FINALIZE section does not read back"},
      {"brackets in the ID name", [](auto& t) { t.builder_->SetIDName("Rev [2]"); },
       " [DEVICE] Image setting is missing or invalid"},
      {"a bar in a title", [](auto& t) { t.builder_->EditAppRow(0, 0, "Main|Suite"); },
       "The application file Suite specified on line 1 of the APPLICATION section  is not "
       "listed in the FILES section."},
      {"brackets in a file name",
       [](auto& t) { t.builder_->AddSetupFiles({t.Source("data[1].bin")}); },
       "the FILES section does not read back"},
      {"an unknown statement", [](auto& t) { t.builder_->SetFinalization("REBOOT%now\r\n"); },
       "Line 1 in the FINALIZE is not understood."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    FillValid();
    c.breakIt(*this);
    // The condition matters: loading the default statements in every case would overwrite the ones
    // that two of the cases break on purpose.
    if (builder_->bootFile().empty()) {  // adding a file rebuilt the rows
      builder_->ChooseBootFile("3310R102A.X");
      builder_->LoadDefaultFinalization();
    }
    const BuildResult result = BuildToOut();
    const std::string prefix = "Unable to write the setup.dat file - ";
    EXPECT_EQ(result.message.rfind(prefix + c.message, 0), 0u) << result.message;
    EXPECT_FALSE(result.archiveCreated);
    EXPECT_TRUE(fs::is_empty(outDir_));
  }
}

TEST_F(BuilderSteps, NamesWithSpacesAndNonAsciiAndManyFilesBuildAndImport) {
  clsVersionDB db;
  std::string error;
  // The folder is made before the load, which is asserted to succeed on it while it holds no
  // versions.
  fs::create_directories(GetAppFolder(AppFolderVersions));
  ASSERT_TRUE(db.A_LoadDatabase(GetAppFolder(AppFolderVersions), error)) << error;
  builder_->A_LinkToDataBase(&db);
  FillValid();
  std::vector<std::string> more = {Source("release notes.txt", "spaces"),
                                   Source("\xC3\xA9tat-\xE2\x82\xAC.bin", "non-ascii")};
  for (int i = 0; i < 500; ++i) more.push_back(Source("f" + std::to_string(i) + ".dat", "x"));
  // Adding files clears the boot file and the statements that FillValid had set, so both are
  // entered again below.
  builder_->AddSetupFiles(more);
  builder_->ChooseBootFile("3310R102A.X");
  builder_->LoadDefaultFinalization();
  prompts_.setDefaultAnswer(MsgAnswer::Yes);
  const BuildResult result = BuildToOut();
  ASSERT_TRUE(result.imported) << result.message;
  const auto version = db.prop_GetVersionBySearch(1, "0001", 8, "Beta");
  ASSERT_TRUE(version);
  EXPECT_TRUE(version->prop_IsHealthy()) << version->prop_CorruptionMessage();
  // The four files of FillValid, the two with unusual names and the 500 small ones make 506;
  // setup.dat is not counted.
  EXPECT_EQ(version->prop_NumSetupFiles(), 506);
  EXPECT_EQ(ReadFile(version->prop_Path() + "/\xC3\xA9tat-\xE2\x82\xAC.bin"), "non-ascii");
  EXPECT_EQ(ReadFile(version->prop_Path() + "/release notes.txt"), "spaces");
}

// Adds a database that already holds release 7 "Beta" of QV-3310 with ID code 0001, the release
// against which the tests below measure their numbers.
class BuilderWithDatabase : public BuilderTest {
 protected:
  void SetUp() override {
    BuilderTest::SetUp();
    root_ = GetAppFolder(AppFolderVersions);
    PackageContents beta = TypicalPackage();
    beta.image = 7;
    beta.release = "Beta";
    // The version has to be on disk before the load, which is what brings it into the database.
    MakeVersion(root_ + "/QV-3310/0001/7 Beta", beta);
    std::string error;
    ASSERT_TRUE(db_.A_LoadDatabase(root_, error)) << error;
    builder_->A_LinkToDataBase(&db_);
  }
  std::string root_;
  clsVersionDB db_;
};

// The number is filled in when the ID code is chosen: the largest one stored for that device and
// code plus one, so 7 gives 8. QV-4480 has no release yet and starts at 1.
TEST_F(BuilderWithDatabase, TheNextReleaseNumberComesFromTheDatabase) {
  builder_->ChooseDeviceType("QV-3310");
  builder_->ChooseIDCode("0001");
  EXPECT_EQ(builder_->releaseNumber(), "8");
  builder_->ChooseDeviceType("QV-4480");
  builder_->ChooseIDCode("0001");
  EXPECT_EQ(builder_->releaseNumber(), "1");
}

TEST_F(BuilderWithDatabase, ReleaseNumbersStaySequential) {
  // A number below the largest is questioned, and so is the same number with the same type.
  // Release 7 "Alpha" passes, because only "Beta" exists with that number.
  struct Case {
    const char* release;
    const char* type;
    std::vector<std::string> questions;  // titles of the questions of step 9
  } cases[] = {
      {"5", "Beta", {"BAD IMAGE NUMBER!"}},
      {"7", "Beta", {"IDENTICAL BUILD DETECTED!"}},
      {"7", "Alpha", {}},
      {"8", "Beta", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.release) + " " + c.type);
    Reset();
    // Reset makes a builder without a database, and without this link the numbering would not be
    // checked at all.
    builder_->A_LinkToDataBase(&db_);
    FillValid();
    builder_->SetReleaseNumber(c.release);
    builder_->SetReleaseType(c.type);
    prompts_.setDefaultAnswer(MsgAnswer::No);  // refuses the import: the database stays
    const BuildResult result = BuildToOut();
    std::vector<std::string> titles;
    for (const auto& box : prompts_.boxes()) {
      // The import question has no title, so this leaves only the numbering questions in the list.
      if (!box.title.empty()) titles.push_back(box.title);
    }
    EXPECT_EQ(titles, c.questions);
    if (c.questions.empty()) {
      EXPECT_TRUE(result.archiveCreated) << result.message;
      EXPECT_EQ(BoxTexts().back(), kImportQuestion);
      EXPECT_FALSE(result.imported);
      // Declining the import is not a failure: the archive stays and the window closes.
      EXPECT_TRUE(result.closeWindow);
    } else {
      EXPECT_FALSE(result.archiveCreated);
    }
  }
  EXPECT_EQ(db_.A_GetLargestImageNumberBySearch(1, "0001"), 7);
}

TEST_F(BuilderWithDatabase, BadImageNumberQuestion) {
  FillValid();
  builder_->SetReleaseNumber("5");
  prompts_.setDefaultAnswer(MsgAnswer::No);
  const BuildResult result = BuildToOut();
  EXPECT_EQ(result.message, "Release 7 has already been built for this device/IDCode!" + kRebuild);
  // Enter answers No: a Yes breaks the numbering.
  EXPECT_EQ(prompts_.boxes()[0].buttons, MsgButtons::YesNoDefaultNo);
  EXPECT_EQ(result.focus, BuilderEntry::ReleaseNumber);

  // Clears the recorded boxes and the default answer, so No is set again. The builder is kept, and
  // with it the entries and the link to the database.
  prompts_ = ScriptedPrompts();
  builder_->SetReleaseNumber("7");
  prompts_.setDefaultAnswer(MsgAnswer::No);
  EXPECT_EQ(BuildToOut().message, "An IDENTICAL RELEASE has already been built!" + kRebuild);
}

TEST_F(BuilderWithDatabase, ImportIntoTheDatabase) {
  FillValid();
  const BuildResult result = BuildToOut();  // every question answered Yes
  EXPECT_TRUE(result.imported && result.closeWindow);
  // With a database linked, the import question takes the place of the success box, so a single
  // box is shown.
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{kImportQuestion});
  const auto version = db_.prop_GetVersionBySearch(1, "0001", 8, "Beta");
  ASSERT_TRUE(version);
  EXPECT_EQ(version->prop_VersionDisplayName(), "1.02A 1.05B");
  EXPECT_EQ(version->prop_Path(), root_ + "/QV-3310/0001/8 Beta");
}

TEST_F(BuilderWithDatabase, AFailedImportKeepsTheWindowOpen) {
  FillValid();
  // The database is already loaded when its folder is replaced by a file, so the numbering check
  // still passes and only the import fails. The archive goes to the output folder and is created
  // all the same.
  const BuildResult result = builder_->Build([&](const std::string&, const std::string&) {
    // The database's folders can no longer be made.
    fs::remove_all(root_);
    std::ofstream(root_) << "in the way";
    return std::optional<std::string>(outDir_ + "/a.zip");
  });
  EXPECT_TRUE(result.archiveCreated);
  EXPECT_FALSE(result.imported || result.closeWindow);
  EXPECT_EQ(result.message.rfind("Unable to import archive into database - ", 0), 0u)
      << result.message;
  EXPECT_EQ(BoxTexts().back(), result.message);
  // A failed import must not leave release 8 behind in the loaded database either, or the next
  // build would take it for an identical release.
  EXPECT_FALSE(db_.prop_GetVersionBySearch(1, "0001", 8, "Beta"));
}

}  // namespace
}  // namespace qv::test
