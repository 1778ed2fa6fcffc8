/*
 * Checks how the emulated unit reacts to restarts, power changes, wrong line speeds, injected
 * faults, bad or repeated program loads and exact wire timing. A test typically prepares an
 * InstrumentConfig, builds an Instrument from it, puts a SimHost on that and talks through ask,
 * send and waitFor while virtual time advances. Settings, faults included, go into the config
 * before the Instrument is built. Results are read from the answers and from the unit's own
 * records, such as its commands and traffic.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sim_host.h"

namespace qv::sim::test {
namespace {

InstrumentConfig Config(Model model = Model::QV3310) {
  return DefaultConfig(model);
}

// No command is sent in the three seconds after the banner. Two models then go on to application
// 1, while the QV-3360 stays in the bootloader and refuses ?HS2.
TEST(Restart, BootloaderStartsApplicationOneUnlessCaughtAndTheQv3360StaysInIt) {
  struct Case {
    Model model;
    bool startsApplication;
  };
  for (const Case& c :
       {Case{Model::QV3310, true}, Case{Model::QV4480, true}, Case{Model::QV3360, false}}) {
    InstrumentConfig config = Config(c.model);
    // Starting from application 2 makes the later (1) proof that the restart chose application 1
    // and did not return to the one that ran before.
    config.applicationNumber = 2;
    Instrument unit(config);
    SimHost host(unit);
    ASSERT_TRUE(host.open(9600));
    host.send(">HN11=1");
    ASSERT_TRUE(host.waitFor("ABL1\r", 5000));
    host.pause(3000);
    if (c.startsApplication) {
      EXPECT_EQ(host.ask("?HS2"), unit.profile().banner + " [1.02] (1)");
    } else {
      EXPECT_EQ(host.ask("?HS2"), "ERR");
      EXPECT_EQ(host.ask("CGMD"), "3360");
    }
  }
}

TEST(Restart, CaughtBootloaderWaitsAndStartsTheSelectedFlashApplication) {
  InstrumentConfig config = Config();
  config.applicationNumber = 2;
  Instrument unit(config);
  SimHost host(unit);
  ASSERT_TRUE(host.open(9600));
  EXPECT_EQ(host.ask("?HS2"), "QV-3310 Software Version [1.02] (2)");
  host.send(">HN11=1");
  ASSERT_TRUE(host.waitFor("ABL1\r", 5000));
  // This command, sent right after the banner, is what holds the bootloader; without it
  // application 1 would start by itself within three seconds, as in the test above.
  EXPECT_EQ(host.ask("CGMD"), "3310");
  host.pause(10000);
  EXPECT_EQ(unit.mode(), Mode::Bootloader);
  // CLF counts from zero: CLF0 selects the application that reports itself as (1).
  EXPECT_EQ(host.ask("CLF0"), "OK");
  EXPECT_EQ(host.ask("CRPG"), "GO");
  EXPECT_EQ(host.ask("?HS2", 100), std::nullopt);  // still starting
  host.pause(2000);
  EXPECT_EQ(host.ask("?HS2"), "QV-3310 Software Version [1.02] (1)");
  EXPECT_EQ(unit.bootApplicationStarts(), 0);
}

TEST(Power, UnitSwitchedOnLaterPrintsItsBanner) {
  InstrumentConfig config = Config(Model::QV4480);
  config.start = StartMode::Off;
  config.powerOnAfterMs = 3000;
  Instrument unit(config);
  SimHost host(unit);
  ASSERT_TRUE(host.open(9600));
  EXPECT_EQ(host.ask("CGMD", 1000), std::nullopt);
  ASSERT_TRUE(host.waitFor("ABL1\r", 10000));
  EXPECT_GE(host.clock().elapsedTotal(), 3000u);
  EXPECT_EQ(host.ask("CGMD"), "4480");
  unit.powerOff(host.clock().elapsedTotal());
  EXPECT_EQ(host.ask("CGMD"), std::nullopt);
  unit.powerOn(host.clock().elapsedTotal());
  // The power change did not come through the port, so the provider has to be synced before the
  // banner is awaited.
  host.sync();
  EXPECT_TRUE(host.waitFor("ABL1\r", 1000));
}

TEST(Identity, ConfiguredValuesAndAMissingSerialNumber) {
  InstrumentConfig config = Config();
  config.serialNumber = "";
  config.softwareVersion = "3.10.2";
  config.bootloaderRevision = "0002";
  config.start = StartMode::Bootloader;
  Instrument unit(config);
  SimHost host(unit);
  ASSERT_TRUE(host.open(9600));
  EXPECT_EQ(host.ask("CGRV"), "0002");
  EXPECT_EQ(host.ask("?HS2"), "ERR");
  EXPECT_EQ(host.ask("CRPG"), "GO");
  host.pause(1000);
  EXPECT_EQ(host.ask("?HS2"), "QV-3310 Software Version [3.10.2] (1)");
  EXPECT_EQ(host.ask(">HN19=0"), "OK");
  EXPECT_EQ(host.ask(">HN20=2"), "OK");
  EXPECT_EQ(host.ask("?HN21"), "0");
  EXPECT_EQ(host.ask("?HS25"), "\"\"");
}

// The factory calibration carries the unit's ID, whichever way the ID was given; a flash of
// the user's own keeps what it holds.
TEST(Identity, AnotherUnitIdGoesIntoTheFactoryCalibration) {
  const std::string id = "10A3F00000000042";
  InstrumentConfig config = Config();
  std::string error;
  ASSERT_TRUE(ApplyOption(config, "unit-id", id, error)) << error;
  EXPECT_EQ(config.flashFiles, TypicalFlashFiles(config.model, id));
  EXPECT_EQ(config.flashFiles.at(0).items.at(0).data, id);

  // The edit makes this calibration differ from the factory one, so SetUnitId must change unitId
  // and leave the files alone. The copy for comparison is taken after the edit.
  config.flashFiles.at(0).items.at(1).data = "1234";  // a calibration of its own
  const auto own = config.flashFiles;
  SetUnitId(config, "10A3F00000000043");
  EXPECT_EQ(config.unitId, "10A3F00000000043");
  EXPECT_EQ(config.flashFiles, own);
}

TEST(LineSpeed, HostAtTheWrongSpeedIsNotHeardAndReceivesGarbage) {
  Instrument unit(Config());
  SimHost host(unit);
  ASSERT_TRUE(host.open(115200));
  EXPECT_EQ(host.ask("?HS2"), std::nullopt);
  // The restart has to be sent at 9600 to be heard. The host then reopens at 115200 before it
  // serves the clock, so the banner reaches it at the wrong speed.
  ASSERT_TRUE(host.open(9600));
  host.send(">HN11=1");
  ASSERT_TRUE(host.open(115200));
  const std::string garbage = host.collect(1000);
  EXPECT_FALSE(garbage.empty());
  // The explicit length 2 keeps the NUL in the search set; without it the string would end after
  // the carriage return.
  EXPECT_EQ(garbage.find_first_of(std::string("\r\0", 2)), std::string::npos);
  EXPECT_EQ(garbage.find("ABL1"), std::string::npos);
}

TEST(LineSpeed, BytesAfterASpeedChangeInTheSameWriteAreLost) {
  Instrument unit(Config());
  SimHost host(unit);
  ASSERT_TRUE(host.open(9600));
  // ask adds the final carriage return, so both commands leave in one write. The speed changes at
  // the first return, and ?HS2, sent at 9600, is lost.
  EXPECT_EQ(host.ask(">HN27=4\r?HS2"), std::nullopt);
  ASSERT_TRUE(host.open(115200));
  EXPECT_EQ(host.ask("?HS4"), "FFS Version [2.0]");
}

TEST(Programs, StateWhileRunningAndAtTheEnd) {
  struct Case {
    ProgramBehaviour behaviour;
    std::string stateAtEnd;
  };
  // The state reads 1 while the program runs. Ten seconds later it has become the second value of
  // the behaviour, 0 or 7, except in the case with true, which still reads 1.
  for (const Case& c :
       {Case{{300, 0, false}, "0"}, Case{{300, 7, false}, "7"}, Case{{300, 0, true}, "1"}}) {
    InstrumentConfig config = Config();
    config.programs[4] = c.behaviour;
    Instrument unit(config);
    SimHost host(unit);
    ASSERT_TRUE(host.open(9600));
    EXPECT_EQ(host.ask("?VN103"), "0");
    EXPECT_EQ(host.ask("PS1F4"), "OK");
    EXPECT_EQ(host.ask("?VN103"), "1");
    EXPECT_EQ(host.ask("?VN203"), "0");
    host.pause(10000);
    EXPECT_EQ(host.ask("?VN103"), c.stateAtEnd);
  }
}

// Each case edits its own config and gets a fresh unit and host, so commands are counted from 1
// again and faults cannot mix.
TEST(Faults, EachFaultShowsOnTheLine) {
  struct Case {
    const char* name;
    std::function<void(Faults&)> inject;
    std::function<void(SimHost&)> check;
  };
  const Case cases[] = {
      {"drop", [](Faults& f) { f.dropCommands = {2}; },
       [](SimHost& h) {
         EXPECT_EQ(h.ask("?HS4"), "FFS Version [2.0]");
         EXPECT_EQ(h.ask("?HS4"), std::nullopt);
         EXPECT_EQ(h.ask("?HS4"), "FFS Version [2.0]");
       }},
      {"garble command", [](Faults& f) { f.garbleCommands = {1}; },
       [](SimHost& h) { EXPECT_EQ(h.ask("?HS4"), "ERR"); }},
      {"garble answer", [](Faults& f) { f.garbleAnswers = {1}; },
       [](SimHost& h) {
         const auto answer = h.ask("?HS4");
         ASSERT_TRUE(answer);
         EXPECT_NE(*answer, "FFS Version [2.0]");
         // The garbled answer keeps its length and its carriage return; without the return, ask
         // would time out.
         EXPECT_EQ(answer->size(), std::string("FFS Version [2.0]").size());
       }},
      {"refuse save", [](Faults& f) { f.refusedSaves = {2}; },
       [](SimHost& h) {
         EXPECT_EQ(h.ask("FS7"), "OK");
         EXPECT_EQ(h.ask("FS7"), "ERR");
         EXPECT_EQ(h.ask("FS7"), "OK");
       }},
      {"missing banner", [](Faults& f) { f.missingBanner = true; },
       [](SimHost& h) {
         h.send(">HN11=1");
         EXPECT_FALSE(h.waitFor("ABL1", 1000));
         EXPECT_EQ(h.ask("CGMD"), "3310");
       }},
      {"slow answers", [](Faults& f) { f.slowAnswerMs = 1500; },
       [](SimHost& h) {
         // At 1500 ms the answer misses the first wait of 1000 ms and falls into the second, which
         // lasts until 2000 ms.
         EXPECT_EQ(h.ask("?HS4", 1000), std::nullopt);
         EXPECT_TRUE(h.waitFor("FFS Version [2.0]\r", 1000));
       }},
      {"disconnect", [](Faults& f) { f.disconnectAtCommand = 2; },
       [](SimHost& h) {
         EXPECT_TRUE(h.ask("?HS4"));
         EXPECT_EQ(h.ask("?HS4"), std::nullopt);
         // From the second command on the line stays silent, so even a restart brings no banner.
         h.send(">HN11=1");
         EXPECT_EQ(h.collect(5000), "");
       }},
      {"override",
       [](Faults& f) {
         f.answerOverrides = {{"?HS2", "[]"}, {"?HS4", ""}};
       },
       [](SimHost& h) {
         EXPECT_EQ(h.ask("?HS2"), "[]");
         EXPECT_EQ(h.ask("?HS4"), std::nullopt);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstrumentConfig config = Config();
    c.inject(config.faults);
    Instrument unit(config);
    SimHost host(unit);
    ASSERT_TRUE(host.open(9600));
    c.check(host);
  }
}

TEST(BootLoad, BadRecordIsRefusedAndCounted) {
  InstrumentConfig config = Config();
  config.start = StartMode::Bootloader;
  Instrument unit(config);
  SimHost host(unit);
  ASSERT_TRUE(host.open(9600));
  std::string record = EncodeTekHex(kTekHexData, 0x2000, "\x01\x02\x03");
  EXPECT_EQ(host.ask("CLDP"), "OK");
  // The replacement differs from the last character whatever that was: 3 becomes 4, anything else
  // becomes 3.
  record[record.size() - 1] = record.back() == '3' ? '4' : '3';
  EXPECT_EQ(host.ask(record), "ERR");
  EXPECT_EQ(unit.bootLoad().badRecords, 1);
  EXPECT_TRUE(unit.bootLoad().dataRecords.empty());
  EXPECT_EQ(host.ask("CRPG"), "GO");
  EXPECT_EQ(unit.bootApplicationStarts(), 0);
}

// CRPG starts the load only if a record was accepted after the last CLDP and no CLF followed it. A
// repeated CLDP drops the load but not an earlier CLF2, which then counts again; with neither,
// flash application 0 starts.
TEST(BootLoad, RunStartsWhatWasSelectedLastAndARestartLosesTheLoad) {
  const std::string record = EncodeTekHex(kTekHexData, 0x2000, "\x01\x02\x03");
  const std::string loaded = "starting loaded boot application";
  struct Case {
    const char* name;
    std::vector<std::string> steps;  // commands; "restart" switches the unit off and on
    std::string started;
  } cases[] = {
      {"load", {"CLDP", record}, loaded},
      {"flash application after the load",
       {"CLDP", record, "CLF0"},
       "starting flash application 0"},
      {"load after a flash application", {"CLF2", "CLDP", record}, loaded},
      {"decoder reset drops the load",
       {"CLF2", "CLDP", record, "CLDP"},
       "starting flash application 2"},
      {"restart drops the load", {"CLDP", record, "restart"}, "starting flash application 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InstrumentConfig config = Config();
    config.start = StartMode::Bootloader;
    Instrument unit(config);
    SimHost host(unit);
    ASSERT_TRUE(host.open(9600));
    for (const auto& step : c.steps) {
      if (step == "restart") {
        unit.powerOff(host.clock().elapsedTotal());
        unit.powerOn(host.clock().elapsedTotal());
        host.sync();
        // Removing the banner from the input here keeps the next ask from returning it as the
        // answer.
        ASSERT_TRUE(host.waitFor("ABL1\r", 5000));
        EXPECT_EQ(host.ask("CGMD"), "3310");  // caught before it starts application 1
      } else {
        EXPECT_EQ(host.ask(step), "OK") << step;
      }
    }
    EXPECT_EQ(host.ask("CRPG"), "GO");
    EXPECT_EQ(unit.traffic().back().text, c.started);
    EXPECT_EQ(unit.bootApplicationStarts(), c.started == loaded ? 1 : 0);
  }
}

TEST(Traffic, LogHoldsCommandsAnswersAndEvents) {
  Instrument unit(Config());
  SimHost host(unit);
  ASSERT_TRUE(host.open(9600));
  host.ask("?HS4");
  // send alone is enough: without wire timing the command reaches the unit during the write,
  // before the clock is served.
  host.send(">HN27=4");
  EXPECT_EQ(unit.commands(), (std::vector<std::string>{"?HS4", ">HN27=4"}));
  const std::string log = FormatTraffic(unit.traffic());
  EXPECT_NE(log.find("> ?HS4\n"), std::string::npos);
  EXPECT_NE(log.find("< FFS Version [2.0]\n"), std::string::npos);
  EXPECT_NE(log.find("* line speed 115200\n"), std::string::npos);
}

// Exact wire time in milliseconds of bytes at a speed: 10 bits each.
double LineMs(size_t bytes, int32_t baud) {
  // Ten bits at baud bits per second take 10000 / baud ms, so 5 bytes at 9600 need 5.21 ms.
  // Working in double keeps the fraction that the limits below depend on.
  return static_cast<double>(bytes) * 10000.0 / baud;
}

TEST(WireTiming, AnswerComesNoEarlierThanBothWaysOnTheLineAndWithinTwoTicks) {
  struct Case {
    int32_t baud;
    std::string command, answer;
  };
  const Case cases[] = {
      {9600, "?HS2", "QV-3310 Software Version [1.02] (1)"},
      {9600, ">HN20=123456789", "OK"},
      {115200, ">HN20=123456789", "OK"},
      {115200, "?HS4", "FFS Version [2.0]"},
  };
  for (const Case& c : cases) {
    Instrument unit(Config());
    SimHost host(unit, LinkOptions{true});
    ASSERT_TRUE(host.open(9600));
    if (c.baud == 115200) {
      host.send(">HN27=4");
      // The speed command is 8 bytes with its return, 8.33 ms at 9600, so 20 ms let it arrive
      // before the port is reopened.
      host.collect(20);
      ASSERT_TRUE(host.open(115200));
    }
    const uint64_t start = host.clock().elapsedTotal();
    EXPECT_EQ(host.ask(c.command), c.answer) << c.command;
    // The + 1 is the carriage return. For ?HS2 this gives 5 bytes or 5.21 ms, a delay of 1 ms and
    // 36 bytes or 37.5 ms, 43.71 ms together; on a clock of whole milliseconds, 44 and 45 pass.
    const double least = LineMs(c.command.size() + 1, c.baud) + unit.config().answerDelayMs +
                         LineMs(c.answer.size() + 1, c.baud);
    const auto took = static_cast<double>(host.clock().elapsedTotal() - start);
    EXPECT_GE(took, least) << c.command << " at " << c.baud;
    EXPECT_LE(took, least + 2) << c.command << " at " << c.baud;
  }
}

TEST(WireTiming, HostBytesQueueAndEachCommandIsHeardWhenItsLastByteArrives) {
  Instrument unit(Config());
  SimHost host(unit, LinkOptions{true});
  ASSERT_TRUE(host.open(9600));
  const uint64_t start = host.clock().elapsedTotal();
  host.send("?HS4\r?HS3");  // two commands in one write
  host.send("?HS1");        // and a third behind them
  // The first answer does not wait for the later commands: heard at the tick after 5.2 ms,
  // sent 1 ms later, 18.75 ms on the line.
  ASSERT_TRUE(host.waitFor("FFS Version [2.0]\r", 100));
  EXPECT_EQ(host.clock().elapsedTotal() - start, 26u);
  host.collect(200);
  std::vector<uint64_t> heard;
  for (const auto& entry : unit.traffic()) {
    // Arrivals count from the next whole tick: 5.21, 10.42 and 15.63 ms become 6, 11 and 16.
    if (entry.direction == Direction::ToUnit) heard.push_back(entry.atMs - start);
  }
  // 5, 10 and 15 bytes at 1.04 ms each.
  EXPECT_EQ(heard, (std::vector<uint64_t>{6, 11, 16}));
}

TEST(WireTiming, SpeedChangeAppliesOnlyToBytesSentAfterIt) {
  Instrument unit(Config());
  SimHost host(unit, LinkOptions{true});
  ASSERT_TRUE(host.open(9600));
  host.send("?HS4");
  ASSERT_TRUE(host.open(115200));  // while "?HS4" is still on the line
  // This goes out at 115200 while the unit still listens at 9600, so it is not heard.
  host.send("?HS3");
  host.collect(100);
  EXPECT_EQ(unit.commands(), std::vector<std::string>{"?HS4"});
}

TEST(WireTiming, BytesArrivingWhileTheUnitRestartsAreLost) {
  // One write: the restart, then filler still arriving when the bootloader starts listening
  // 400 ms later (384 bytes at 9600), then a command. The host either serves the clock all the
  // while or sleeps first, so that the unit gets every byte late and at once.
  const std::string after = std::string(400, 'X') + "?HS2";
  for (const bool hostSleeps : {false, true}) {
    Instrument unit(Config());
    SimHost host(unit, LinkOptions{true});
    ASSERT_TRUE(host.open(9600));
    // About 16 of the 400 filler bytes are left once the unit listens again, so listening resumes
    // inside the filler and not in the middle of the command.
    host.send(">HN11=1\r" + after);
    if (hostSleeps) host.pause(1000);
    host.collect(1000);
    // No carriage return separates filler and command, so they are heard as one line. Its reduced
    // length shows that bytes were lost, and its ending shows that the command came through whole.
    const std::string heard = unit.commands().back();
    EXPECT_LT(heard.size(), after.size()) << hostSleeps;
    EXPECT_EQ(heard.front(), 'X') << hostSleeps;
    EXPECT_TRUE(heard.ends_with("?HS2")) << hostSleeps << ": " << heard;
  }
}

}  // namespace
}  // namespace qv::sim::test
