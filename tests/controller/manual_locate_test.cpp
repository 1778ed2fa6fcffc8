/*
 * Tests locating a device by hand: the user picks a type and a port, switches the unit on, and the
 * controller catches its boot banner and adds it to the list. The dialog's choice is scripted
 * through dialogs_, and the unit behind the port is simulated. Successful runs are checked through
 * the device list and the order of titles and progress texts, failed ones through the box shown
 * and the return to the device list.
 */
#include <gtest/gtest.h>

#include "controller_bed.h"
#include "device_types.h"

namespace qv::test {
namespace {

using sim::Model;

class ManualLocate : public ControllerBed {
 protected:
  // A unit of the model behind COM3 that is switched on 3 s after it is plugged in.
  sim::Instrument& SwitchedOnLater(Model model) {
    sim::InstrumentConfig config = Unit(model, 1);
    // The unit starts off and comes on by itself after 3000 ms, so its banner arrives while the
    // controller is already waiting for it.
    config.start = sim::StartMode::Off;
    config.powerOnAfterMs = 3000;
    return AttachCom(3, config);
  }
  clsQVUpdate& Locate(int32_t type, const std::string& port) {
    auto& c = Create();
    // Creating the controller shows boxes and records events too; both are dropped so that the
    // tests see only those of the locate.
    prompts_ = ScriptedPrompts();
    recorded_.Clear();
    dialogs_.locateType = type;
    dialogs_.locatePort = port;
    c.BtnManualDeviceLocateClick();
    return c;
  }
};

TEST_F(ManualLocate, BannerCaughtAndDeviceAppended) {
  SwitchedOnLater(Model::QV3310);
  auto& c = Locate(1, "COM 3");
  ASSERT_EQ(c.prop_NumDevices(), 1);
  EXPECT_EQ(c.Devices()[0]->propDeviceType(), 1);
  EXPECT_EQ(c.Devices()[0]->propUnitID(), "10A3F00000000001");
  // The port keeps the spelling chosen in the dialog, with the space, although the search takes
  // COM1 without one.
  EXPECT_EQ(c.DevicePort(c.Devices()[0].get()), "COM 3");
  EXPECT_TRUE(prompts_.boxes().empty());
  EXPECT_EQ(dialogs_.manualLocateHidden, 1);
  EXPECT_EQ(recorded_.Titles(),
            (std::vector<std::string>{"Switch the device on now!", "QV-3310 boot detected!"}));
  EXPECT_EQ(recorded_.Progress(),
            (std::vector<std::string>{"Waiting for device boot...",
                                      "Initializing device communications..."}));
  const auto listed = recorded_.Of<events::DevicesListed>();
  ASSERT_EQ(listed.size(), 1u);
  ASSERT_EQ(listed[0].rows.size(), 1u);
  EXPECT_EQ(listed[0].rows[0].device, c.Devices()[0]);
  EXPECT_EQ(listed[0].rows[0].port, "COM 3");
  EXPECT_EQ(recorded_.Modes().back(), DisplayDeviceList);
  // No selection until the next one runs.
  EXPECT_EQ(c.Devices()[0]->AGetSelectedFirmware(), nullptr);
}

TEST_F(ManualLocate, AppendsToTheDevicesAlreadyFound) {
  AttachCom(1, Unit(Model::QV4480, 2));
  SwitchedOnLater(Model::QV3310);
  auto& c = Create();
  c.A_SearchForConnectedDevices("COM1");
  ASSERT_EQ(c.prop_NumDevices(), 1);
  dialogs_.locateType = 1;
  dialogs_.locatePort = "COM 3";
  c.BtnManualDeviceLocateClick();
  // The search result stays at index 0 and the located unit goes behind it.
  ASSERT_EQ(c.prop_NumDevices(), 2);
  EXPECT_EQ(c.Devices()[1]->propDeviceType(), 1);
}

TEST_F(ManualLocate, Failures) {
  struct Case {
    std::string name;
    Model model;
    int32_t chosen;
    std::string port;
    bool noBanner;
    std::string title;  // of the one box shown; "" for none
    std::string text;
  };
  // An empty title means that the attempt ends without a box, as with the missing banner and with
  // type 3. COM 9 fails at once because only port 3 has a unit behind it.
  const std::vector<Case> cases{
      {"wrong type", Model::QV4480, 1, "COM 3", false, "Could not locate device",
       "Could not connect - wrong device type detected!"},
      {"no banner", Model::QV3310, 1, "COM 3", true, "", ""},
      {"port missing", Model::QV3310, 1, "COM 9", false, "Error",
       "Unable to open communications medium - "},
      {"QV-3360 chosen", Model::QV3310, 3, "COM 3", false, "", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The fixture's controller goes first, as each case builds its own ports, unit and controller.
    controller_.reset();
    units_.clear();
    sim::SimPortProvider ports(clock_);
    sim::InstrumentConfig config = Unit(k.model, 1);
    config.start = sim::StartMode::Off;
    config.powerOnAfterMs = 3000;
    config.faults.missingBanner = k.noBanner;
    sim::Instrument unit(config);
    ports.attach(3, unit);
    ControllerEnvironment env = Environment();
    env.serialPorts = &ports;
    env.ftdi = nullptr;
    // Declared after ports and unit, so it is destroyed before them and never outlives the port it
    // uses.
    clsQVUpdate c(std::move(env));
    prompts_ = ScriptedPrompts();
    recorded_.Clear();
    dialogs_.locateType = k.chosen;
    dialogs_.locatePort = k.port;
    c.BtnManualDeviceLocateClick();
    EXPECT_EQ(c.prop_NumDevices(), 0);
    if (k.title.empty()) {
      EXPECT_TRUE(prompts_.boxes().empty());
    } else {
      ASSERT_EQ(prompts_.boxes().size(), 1u);
      EXPECT_EQ(prompts_.boxes()[0].title, k.title);
      // Only the beginning is compared, since the text for a missing port goes on after the dash.
      EXPECT_TRUE(prompts_.boxes()[0].text.starts_with(k.text)) << prompts_.boxes()[0].text;
    }
    EXPECT_EQ(recorded_.Modes().back(), DisplayDeviceList);
    // Type 3 is turned down before any waiting starts: the only mode recorded is the device list,
    // and the unit gets no command.
    if (k.chosen == 3) {
      EXPECT_EQ(recorded_.Modes(), std::vector<DisplayMode>{DisplayDeviceList});
      EXPECT_TRUE(unit.commands().empty());
    }
  }
}

}  // namespace
}  // namespace qv::test
