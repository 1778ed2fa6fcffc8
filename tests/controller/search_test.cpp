/*
 * Runs the controller's search against emulated units on COM ports and USB, and checks which
 * devices are listed, in what order, and what the user sees meanwhile. The searching tests attach
 * their units or empty ports first, then call Create, then A_SearchForConnectedDevices. They judge
 * the outcome by the controller's device list, by the events captured in recorded_, by the boxes
 * in prompts_ and by the commands each unit received. Two tests need no search: they check the
 * static functions that split the port and model lists and word the USB notice.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "controller_bed.h"
#include "device_types.h"

namespace qv::test {
namespace {

using sim::Model;

class Search : public ControllerBed {
 protected:
  // Reads the controller's live list, so Create must have run. ListedModels reads what was
  // published instead; comparing the two shows that the views were told about the final list.
  std::vector<std::string> Models() const {
    std::vector<std::string> models;
    for (const auto& d : controller_->Devices())
      models.push_back(DeviceTypeName(d->propDeviceType()));
    return models;
  }
  // The models of the device list the views were last given.
  std::vector<std::string> ListedModels() const {
    std::vector<std::string> models;
    const auto listed = recorded_.Of<events::DevicesListed>();
    // back() on an empty vector is undefined, so no event gives an empty result, the same as an
    // event without rows.
    if (listed.empty()) return models;
    for (const auto& row : listed.back().rows) models.push_back(row.model);
    return models;
  }
};

// The units sit in port order QV-4480, QV-3360, QV-3310 but must be listed as QV-3310, QV-4480,
// QV-3360. That is the order of the type numbers 1, 2, 3, not of the names, which would put
// QV-3360 before QV-4480.
TEST_F(Search, ProbesInPortOrderAndSortsByModel) {
  AttachCom(2, Unit(Model::QV4480, 1));
  AttachCom(5, Unit(Model::QV3360, 2));
  AttachCom(7, Unit(Model::QV3310, 3));
  auto& c = Create();
  // Starts with an empty record, so the boxes() check at the end covers the search alone.
  prompts_ = ScriptedPrompts();
  c.A_SearchForConnectedDevices();

  EXPECT_EQ(Models(), (std::vector<std::string>{"QV-3310", "QV-4480", "QV-3360"}));
  std::vector<std::string> progress;
  for (const auto& text : recorded_.Progress()) {
    if (text.starts_with("Searching")) progress.push_back(text);
  }
  // The count is added to the port's text once something is found: COM1 has no unit, COM2 is
  // reported again with "Found 1 device", and COM3 carries that count on from its first report.
  const std::vector<std::string> expected{
      "Searching...", "Searching on COM1...", "Searching on COM2...",
      "Searching on COM2...Found 1 device", "Searching on COM3...Found 1 device"};
  // Fatal, because begin() + 5 below would run past the end of a shorter list.
  ASSERT_GE(progress.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(progress.begin(), progress.begin() + 5), expected);
  EXPECT_EQ(progress.back(), "Searching on COM16...Found 3 devices");
  EXPECT_EQ(ListedModels(), Models());
  EXPECT_EQ(recorded_.Modes().back(), DisplayDeviceList);
  EXPECT_TRUE(prompts_.boxes().empty());  // ports that do not open are skipped silently
}

TEST_F(Search, AllowedDevicesLeaveOtherModelsAlone) {
  auto& unit = AttachCom(1, Unit(Model::QV3310, 1));
  AttachCom(3, Unit(Model::QV3360, 2));
  auto& c = Create();
  c.A_SearchForConnectedDevices("COM1,COM3", "QV-3360");
  EXPECT_EQ(Models(), std::vector<std::string>{"QV-3360"});
  // The QV-3310 answered its first probe and was left without another command.
  EXPECT_EQ(unit.commands(), std::vector<std::string>{"?HS2"});

  // The second search on the same controller must find the QV-3310 that the first one passed over.
  // Naming QV-3360 first does not change the sorted order.
  c.A_SearchForConnectedDevices("COM1,COM3", "QV-3360, QV-3310");
  EXPECT_EQ(Models(), (std::vector<std::string>{"QV-3310", "QV-3360"}));
}

TEST_F(Search, PortListAndAllowedTypes) {
  struct Case {
    std::string sources;
    std::vector<std::string> ports;
    bool usb;
  };
  // The list is split at commas and nothing is trimmed, so " COM4" keeps its blank. Only
  // upper-case USB sets the flag; "usb" stays in the list as a port name. Repeats are dropped and
  // the first occurrence keeps its place.
  for (const Case& k : std::vector<Case>{
           {"COM3,USB", {"COM3"}, true},
           {"COM3, COM4", {"COM3", " COM4"}, false},
           {"usb,COM1", {"usb", "COM1"}, false},
           {"COM1,COM3,COM1,USB,COM3,USB", {"COM1", "COM3"}, true},
       }) {
    // Starts as the opposite of the expected value, so a PortNames that left the flag unset would
    // fail in every row.
    bool usb = !k.usb;
    EXPECT_EQ(clsQVUpdate::PortNames(k.sources, usb), k.ports) << k.sources;
    EXPECT_EQ(usb, k.usb) << k.sources;
  }
  bool usb = false;
  // An empty list stands for sixteen COM ports plus USB, which is why a search without arguments
  // gets as far as COM16.
  EXPECT_EQ(clsQVUpdate::PortNames("", usb).size(), 16u);
  EXPECT_TRUE(usb);
  EXPECT_EQ(clsQVUpdate::AllowedTypes(""), (std::vector<int32_t>{1, 2, 3}));
  // Unlike port names, model names are accepted with a blank after the comma. The result keeps the
  // order given, 3 before 1, and unknown names are dropped.
  EXPECT_EQ(clsQVUpdate::AllowedTypes("QV-3360, QV-3310"), (std::vector<int32_t>{3, 1}));
  EXPECT_EQ(clsQVUpdate::AllowedTypes("Unknown,QV-9999"), std::vector<int32_t>{});
}

TEST_F(Search, UsbFindsOnlyTheQV3360AndNamesTheOthers) {
  AttachUsb("SN110001", Unit(Model::QV3310, 1));
  AttachUsb("SN120001", Unit(Model::QV4480, 2));
  AttachUsb("SN140001", Unit(Model::QV3360, 3));
  AttachUsb("SN120002", Unit(Model::QV4480, 4));
  AttachUsb("FT12345", Unit(Model::QV3360, 5));  // not one of ours
  auto& c = Create();
  prompts_ = ScriptedPrompts();
  c.A_SearchForConnectedDevices("USB");

  ASSERT_EQ(prompts_.boxes().size(), 1u);
  EXPECT_EQ(prompts_.boxes()[0].title, "Devices can ONLY be updated on COM port!");
  // A single unit is worded "one", more are given in digits. Each serial number is preceded by a
  // blank, hence the gap after the parenthesis.
  EXPECT_EQ(prompts_.boxes()[0].text,
            "The update utility has detected one QV-3310 unit and 2 QV-4480 units ( SN110001 "
            "SN120001 SN120002) connected on USB.\r\n\r\nIMPORTANT NOTE: These devices can only "
            "be updated using a COM port! \r\nEnsure the device you want to update is connected "
            "to a COM port and Click 'OK' to continue.");
  // Two units emulate a QV-3360, but the one with serial number FT12345 is neither listed nor
  // named in the notice.
  EXPECT_EQ(Models(), std::vector<std::string>{"QV-3360"});
  EXPECT_EQ(std::ranges::count(recorded_.Progress(), "Searching on USB..."), 1);
}

TEST_F(Search, UsbNoticeCounts) {
  struct Case {
    std::vector<std::string> serials;
    int32_t count3310, count4480;
    std::string counts;
  };
  // The counts are passed separately from the serial numbers, so "A" and "B" will do as serials. A
  // model with count 0 is left out together with the "and".
  for (const Case& k : std::vector<Case>{
           {{"SN110001"}, 1, 0, "one QV-3310 unit ( SN110001)"},
           {{"SN110001", "SN110002"}, 2, 0, "2 QV-3310 units ( SN110001 SN110002)"},
           {{"SN120001"}, 0, 1, "one QV-4480 unit ( SN120001)"},
           {{"A", "B", "C"}, 0, 3, "3 QV-4480 units ( A B C)"},
           {{"A", "B"}, 1, 1, "one QV-3310 unit and one QV-4480 unit ( A B)"},
           {{"A", "B", "C"}, 2, 1, "2 QV-3310 units and one QV-4480 unit ( A B C)"},
       }) {
    const std::string text = clsQVUpdate::UsbOnlyNotice(k.serials, k.count3310, k.count4480);
    // Compares the text up to the closing parenthesis. If the phrase were missing, find would give
    // npos, substr the whole text, and the comparison would fail.
    EXPECT_EQ(text.substr(0, text.find(" connected on USB.")),
              "The update utility has detected " + k.counts);
  }
}

// A lone QV-3310 on USB would otherwise raise the notice. An automated run has nobody to click it
// away.
TEST_F(Search, UsbNoticeIsNotShownInAutomationMode) {
  state_.AutomationMode = true;
  AttachUsb("SN110001", Unit(Model::QV3310, 1));
  auto& c = Create();
  c.A_SearchForConnectedDevices("USB");
  EXPECT_TRUE(prompts_.boxes().empty());
}

TEST_F(Search, BootloaderFoundByItsModelNumber) {
  sim::InstrumentConfig config = Unit(Model::QV4480, 1);
  config.start = sim::StartMode::Bootloader;
  auto& unit = AttachCom(4, config);
  auto& c = Create();
  c.A_SearchForConnectedDevices("COM4");
  EXPECT_EQ(Models(), std::vector<std::string>{"QV-4480"});
  const auto commands = unit.commands();
  // Later commands belong to the identification and are not compared; the size check keeps begin()
  // + 3 inside the list.
  ASSERT_GE(commands.size(), 3u);
  // Two tries of ?HS2 get the bootloader nowhere; CGMD is the probe that finds it.
  EXPECT_EQ(std::vector<std::string>(commands.begin(), commands.begin() + 3),
            (std::vector<std::string>{"?HS2", "?HS2", "CGMD"}));
}

TEST_F(Search, SilentPortsAreLeftAfterTwoTriesOfEachProbe) {
  // An empty port opens but never answers, so it costs time-outs: two tries each of ?HS2 and CGMD
  // make four. A port that is not attached does not open and is skipped.
  ports_.addEmptyPort(1);
  AttachCom(2, Unit(Model::QV3310, 1));
  auto& c = Create();
  const uint64_t start = clock_.elapsedTotal();
  c.A_SearchForConnectedDevices("COM1,COM2");
  EXPECT_EQ(Models(), std::vector<std::string>{"QV-3310"});
  // Four one-second time-outs on the silent port, not more.
  EXPECT_LT(clock_.elapsedTotal() - start, 1500u + 200u + 4 * 1000u + 60000u);
}

TEST_F(Search, CancelKeepsTheFoundDevicesUnsortedAndSelectsForThem) {
  AddVersion(1, 103);
  AddVersion(2, 103);
  // Attached first but on the highest port, so by port order it is the one not yet reached when
  // Cancel comes.
  auto& later = AttachCom(9, Unit(Model::QV3310, 4));
  AttachCom(2, Unit(Model::QV4480, 1));
  AttachCom(5, Unit(Model::QV3310, 2));
  auto& c = Create();
  // Cancel is pressed while the second unit found is being identified.
  recorded_.On<events::ProgressChanged>([&c](const events::ProgressChanged& e) {
    if (e.text.ends_with("Found 2 devices")) c.BtnCancelClick();
  });
  c.A_SearchForConnectedDevices();
  // This is the order of the ports, COM2 before COM5. Sorting would have put the QV-3310 first.
  EXPECT_EQ(Models(), (std::vector<std::string>{"QV-4480", "QV-3310"}));
  EXPECT_TRUE(later.commands().empty());
  // Both models have a version 103 in the database, so the selection must still run for the units
  // found before the cancel.
  for (int32_t i = 1; i <= 2; ++i) EXPECT_TRUE(c.prop_IsSelectedForUpgrade(i)) << i;
  EXPECT_EQ(recorded_.Modes().back(), DisplayDeviceList);
  EXPECT_EQ(ListedModels(), Models());
}

TEST_F(Search, CancelDuringAProbeEndsTheSearchAtThatPort) {
  ports_.addEmptyPort(1);
  auto& unit = AttachCom(2, Unit(Model::QV3310, 1));
  auto& c = Create();
  recorded_.On<events::ProgressChanged>([&c](const events::ProgressChanged& e) {
    // COM1 is silent, so Cancel arrives while its probes are still waiting. The unit on COM2 must
    // then receive no command at all.
    if (e.text == "Searching on COM1...") c.BtnCancelClick();
  });
  c.A_SearchForConnectedDevices("COM1,COM2");
  EXPECT_EQ(c.prop_NumDevices(), 0);
  EXPECT_TRUE(unit.commands().empty());
}

TEST_F(Search, AUnitPulledDuringItsIdentificationStaysListedWithItsError) {
  sim::InstrumentConfig pulled = Unit(Model::QV3310, 1);
  // The first probe is already answered by then, so the unit counts as found and is lost at its
  // fourth command, within the identification.
  pulled.faults.disconnectAtCommand = 4;
  AttachCom(1, pulled);
  AttachCom(2, Unit(Model::QV4480, 2));
  auto& c = Create();
  c.A_SearchForConnectedDevices("COM1,COM2");
  ASSERT_EQ(Models(), (std::vector<std::string>{"QV-3310", "QV-4480"}));
  std::string message;
  EXPECT_EQ(c.Devices()[0]->propDeviceStatus(message), 5);
  EXPECT_EQ(c.Devices()[1]->propDeviceStatus(message), 0);
}

TEST_F(Search, ANewSearchReplacesTheList) {
  AttachCom(1, Unit(Model::QV3310, 1));
  auto& c = Create();
  c.A_SearchForConnectedDevices("COM1");
  ASSERT_EQ(c.prop_NumDevices(), 1);
  c.A_SearchForConnectedDevices("COM2");
  EXPECT_EQ(c.prop_NumDevices(), 0);
  // One clearing for each search, including the one that finds nothing.
  EXPECT_EQ(recorded_.Of<events::DevicesCleared>().size(), 2u);
  // An empty list is published too; without it the views would keep showing the unit of the first
  // search.
  EXPECT_TRUE(recorded_.Of<events::DevicesListed>().back().rows.empty());
}

}  // namespace
}  // namespace qv::test
