#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "sim_host.h"

namespace qv::sim::test {
namespace {

InstrumentConfig Config(Model model = Model::QV3310) {
  return DefaultConfig(model);
}

TEST(Restart, BootloaderStartsApplicationOneUnlessCaughtAndTheQv3360StaysInIt) {
  struct Case {
    Model model;
    bool startsApplication;
  };
  for (const Case& c :
       {Case{Model::QV3310, true}, Case{Model::QV4480, true}, Case{Model::QV3360, false}}) {
    InstrumentConfig config = Config(c.model);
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
  EXPECT_EQ(host.ask("CGMD"), "3310");
  host.pause(10000);
  EXPECT_EQ(unit.mode(), Mode::Bootloader);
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

TEST(LineSpeed, HostAtTheWrongSpeedIsNotHeardAndReceivesGarbage) {
  Instrument unit(Config());
  SimHost host(unit);
  ASSERT_TRUE(host.open(115200));
  EXPECT_EQ(host.ask("?HS2"), std::nullopt);
  ASSERT_TRUE(host.open(9600));
  host.send(">HN11=1");
  ASSERT_TRUE(host.open(115200));
  const std::string garbage = host.collect(1000);
  EXPECT_FALSE(garbage.empty());
  EXPECT_EQ(garbage.find_first_of(std::string("\r\0", 2)), std::string::npos);
  EXPECT_EQ(garbage.find("ABL1"), std::string::npos);
}

TEST(LineSpeed, BytesAfterASpeedChangeInTheSameWriteAreLost) {
  Instrument unit(Config());
  SimHost host(unit);
  ASSERT_TRUE(host.open(9600));
  EXPECT_EQ(host.ask(">HN27=4\r?HS2"), std::nullopt);
  ASSERT_TRUE(host.open(115200));
  EXPECT_EQ(host.ask("?HS4"), "FFS Version [2.0]");
}

TEST(Programs, StateWhileRunningAndAtTheEnd) {
  struct Case {
    ProgramBehaviour behaviour;
    std::string stateAtEnd;
  };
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
         EXPECT_EQ(h.ask("?HS4", 1000), std::nullopt);
         EXPECT_TRUE(h.waitFor("FFS Version [2.0]\r", 1000));
       }},
      {"disconnect", [](Faults& f) { f.disconnectAtCommand = 2; },
       [](SimHost& h) {
         EXPECT_TRUE(h.ask("?HS4"));
         EXPECT_EQ(h.ask("?HS4"), std::nullopt);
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
  record[record.size() - 1] = record.back() == '3' ? '4' : '3';
  EXPECT_EQ(host.ask(record), "ERR");
  EXPECT_EQ(unit.bootLoad().badRecords, 1);
  EXPECT_TRUE(unit.bootLoad().dataRecords.empty());
  EXPECT_EQ(host.ask("CRPG"), "GO");
  EXPECT_EQ(unit.bootApplicationStarts(), 0);
}

TEST(Traffic, LogHoldsCommandsAnswersAndEvents) {
  Instrument unit(Config());
  SimHost host(unit);
  ASSERT_TRUE(host.open(9600));
  host.ask("?HS4");
  host.send(">HN27=4");
  EXPECT_EQ(unit.commands(), (std::vector<std::string>{"?HS4", ">HN27=4"}));
  const std::string log = FormatTraffic(unit.traffic());
  EXPECT_NE(log.find("> ?HS4\n"), std::string::npos);
  EXPECT_NE(log.find("< FFS Version [2.0]\n"), std::string::npos);
  EXPECT_NE(log.find("* line speed 115200\n"), std::string::npos);
}

TEST(WireTiming, AnswersTakeTheirTimeOnTheLine) {
  Instrument unit(Config());
  SimHost host(unit, LinkOptions{true});
  ASSERT_TRUE(host.open(9600));
  const uint64_t start = host.clock().elapsedTotal();
  EXPECT_EQ(host.ask("?HS2"), "QV-3310 Software Version [1.02] (1)");
  // 5 bytes out and 36 back at 960 bytes per second, plus the answer delay.
  EXPECT_EQ(host.clock().elapsedTotal() - start, 6u + 38u + 1u);
}

}  // namespace
}  // namespace qv::sim::test
