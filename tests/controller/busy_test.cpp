// One operation at a time: while the engine searches, updates, checks the web or waits for a unit
// to boot, every entry point that would start work or change the devices is refused and changes
// nothing; once the operation has ended, each works again.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "controller_bed.h"
#include "version_db.h"

namespace qv::test {
namespace {

using sim::Model;

// What an entry point could change, read at one moment.
struct Effects {
  // Counts and addresses are enough here: two readings are compared only with each other, so the
  // test needs to know that something changed, not what.
  size_t events = 0;
  size_t boxes = 0;
  size_t commands = 0;  // sent to the units
  std::string databaseRoot;
  // One pair for each listed device, in list order: its selection flag and the address of its
  // chosen firmware. A device added or removed changes the length and so counts as an effect too.
  std::vector<std::pair<bool, const clsFirmVersion*>> selections;

  bool operator==(const Effects&) const = default;
  // GoogleTest finds this by argument lookup and uses it to print both readings when a comparison
  // fails.
  friend void PrintTo(const Effects& e, std::ostream* out) {
    *out << e.events << " events, " << e.boxes << " boxes, " << e.commands << " commands, root "
         << e.databaseRoot << ", selections";
    for (const auto& [selected, firmware] : e.selections) {
      *out << " " << selected << "/" << static_cast<const void*>(firmware);
    }
  }
};

// One way into the engine, wrapped so that the test can treat them all alike whatever their own
// parameters and results are.
struct EntryPoint {
  const char* name;
  // Calls it on the last device listed; returns the message of its failure ("" when it
  // succeeded or tells nothing).
  std::function<std::string(clsQVUpdate& c, const std::string& otherRoot)> call;
  // Where this is false the call returns an empty string even when refused, and only the readings
  // before and after can tell what happened.
  bool answers;  // a refusal is told in its message
};

const std::vector<EntryPoint>& EntryPoints() {
  // The order matters once the engine is idle, because each entry then works on what the ones
  // before it left behind. The search comes first and renews the device list; the redirection
  // comes last, so the others still use the first database and the final check finds the second.
  static const std::vector<EntryPoint> entries{
      {"search",
       [](clsQVUpdate& c, const std::string&) {
         c.A_SearchForConnectedDevices("COM1,COM2");
         return std::string();
       },
       false},
      {"select for upgrade",
       [](clsQVUpdate& c, const std::string&) {
         const int32_t last = c.prop_NumDevices();
         // Flips the flag instead of setting it, so an accepted call would show as a change
         // whatever the selection was.
         c.prop_IsSelectedForUpgrade(last, !c.prop_IsSelectedForUpgrade(last));
         return std::string();
       },
       false},
      {"select for update button",
       [](clsQVUpdate& c, const std::string&) {
         c.BtnSelectForUpdateClick(c.Devices().back());
         return std::string();
       },
       false},
      {"latest firmware",
       [](clsQVUpdate& c, const std::string&) {
         clsQVUpdate::Selection s;
         return c.A_SelectLatestFirmwareForDevice(c.prop_NumDevices(), &s) ? std::string()
                                                                           : s.ErrorMsg;
       },
       true},
      {"update",
       [](clsQVUpdate& c, const std::string&) {
         c.A_UpdateDevices();
         return std::string();
       },
       false},
      {"verify",
       [](clsQVUpdate& c, const std::string&) {
         std::string error;
         return c.A_VerfyDeviceFirmware(c.prop_NumDevices(), error) ? std::string() : error;
       },
       true},
      {"web check",
       [](clsQVUpdate& c, const std::string&) {
         c.BtnCheckWebClick();
         return std::string();
       },
       false},
      {"redirect database",
       [](clsQVUpdate& c, const std::string& otherRoot) {
         std::string error;
         return c.A_RedirectVersionDatabase(otherRoot, error) ? std::string() : error;
       },
       true},
  };
  return entries;
}

// One long-running operation, the activity the engine must report during it, and the event that
// marks the moment to try the entry points.
struct Operation {
  const char* name;
  EngineActivity activity;
  std::function<void(clsQVUpdate&)> start;
  // The event at which the operation is surely under way.
  std::function<bool(const EngineEvent&)> at;

  // Names the parameter in test listings and failures, where GoogleTest would otherwise print its
  // raw bytes.
  friend void PrintTo(const Operation& o, std::ostream* out) { *out << o.name; }
};

class Busy : public ControllerBed, public testing::WithParamInterface<Operation> {
 protected:
  // Two QV-3310 units found with a version selected, a third behind COM3 switched on 3 s after
  // it is plugged in, and a second database to redirect to.
  clsQVUpdate& Searched() {
    // The units carry image 10, so image 103 is an upgrade for them. The second database holds 104
    // instead, which keeps the two roots distinguishable.
    AddVersion(1, 103);
    AddVersion(1, 104, "", "", OtherRoot());
    AttachCom(1, Unit(Model::QV3310, 1));
    AttachCom(2, Unit(Model::QV3310, 2));
    sim::InstrumentConfig later = Unit(Model::QV3310, 3);
    // The delay runs on the virtual clock, so the wait for this unit costs no real time.
    later.start = sim::StartMode::Off;
    later.powerOnAfterMs = 3000;
    AttachCom(3, later);
    // Takes effect only when the manual location dialog is shown; a type of 0 would make the
    // scripted dialog close without locating.
    dialogs_.locateType = 1;
    dialogs_.locatePort = "COM 3";
    auto& c = Create();
    // COM3 is left out, so the third unit stays unknown and the count below is 2.
    c.A_SearchForConnectedDevices("COM1,COM2");
    EXPECT_EQ(c.prop_NumDevices(), 2);
    return c;
  }
  std::string OtherRoot() const { return temp_.str() + "/other"; }
  Effects Now() const {
    Effects now{recorded_.All().size(),
                prompts_.boxes().size(),
                0,
                controller_->VersionDB().propRootPath(),
                {}};
    // Adds up the units behind every port, the one on COM3 included, so a refused call that still
    // talked to a unit raises the sum.
    for (const auto& unit : units_) now.commands += unit->commands().size();
    for (const auto& device : controller_->Devices()) {
      now.selections.emplace_back(device->propSelectedForUpdate(),
                                  device->AGetSelectedFirmware().get());
    }
    return now;
  }
};

TEST_P(Busy, EveryEntryPointIsRefusedWhileTheOperationRunsAndWorksAfterIt) {
  const Operation& operation = GetParam();
  auto& c = Searched();
  bool reached = false;
  // The reaction runs inside the engine's own report, while the operation is still on the call
  // stack. That is what lets a single-threaded test call the entry points in the middle of it.
  recorded_.OnAny([&](const EngineEvent& event) {
    if (reached || !operation.at(event)) return;
    // Set before the entry points are called: an event raised by one of them would come back into
    // this reaction and start the whole round again.
    reached = true;
    EXPECT_EQ(c.Activity(), operation.activity);
    EXPECT_TRUE(c.Busy());
    for (const EntryPoint& entry : EntryPoints()) {
      SCOPED_TRACE(entry.name);
      // Read afresh for each entry, so an effect is blamed on the entry that caused it and not on
      // those after it.
      const Effects before = Now();
      EXPECT_EQ(entry.call(c, OtherRoot()), entry.answers ? kBusyMessage : "");
      EXPECT_EQ(Now(), before);
    }
  });
  // Returns only when the operation is over, so the checks below see the engine at rest. Without
  // the check on reached, an operation that never raised its event would pass with nothing tried.
  operation.start(c);
  ASSERT_TRUE(reached);
  EXPECT_EQ(c.Activity(), EngineActivity::Idle);

  for (const EntryPoint& entry : EntryPoints()) {
    SCOPED_TRACE(entry.name);
    const Effects before = Now();
    // An entry may still fail for a reason of its own; only the busy message is ruled out.
    EXPECT_NE(entry.call(c, OtherRoot()), kBusyMessage);
    // Entries that answer have shown by their message that they were let in, and may rightly
    // change nothing. For the silent ones a change is the only evidence.
    if (!entry.answers) {
      EXPECT_NE(Now(), before);
    }
    EXPECT_EQ(c.Activity(), EngineActivity::Idle);
  }
  EXPECT_EQ(c.VersionDB().propRootPath(), OtherRoot());
}

// The caller has to name E, since it cannot be deduced from a lambda through std::function. An
// event of another type gives a null pointer and the predicate is not called.
template <class E>
bool Is(const EngineEvent& event, const std::function<bool(const E&)>& matches) {
  const E* e = std::get_if<E>(&event);
  return e && matches(*e);
}

// Runs the test once for each operation, each time on a fresh fixture. The name becomes part of
// the test's name, so it may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Operations, Busy,
    testing::Values(Operation{"Search", EngineActivity::Searching,
                              [](clsQVUpdate& c) { c.A_SearchForConnectedDevices("COM1,COM2"); },
                              [](const EngineEvent& e) {
                                return std::holds_alternative<events::DevicesListed>(e);
                              }},
                    // The first unit only: the other still needs its update afterwards.
                    Operation{"Update", EngineActivity::Updating,
                              [](clsQVUpdate& c) {
                                c.prop_IsSelectedForUpgrade(2, false);
                                c.A_UpdateDevices();
                              },
                              [](const EngineEvent& e) {
                                // A report at 0 percent does not count, so the entry points are
                                // tried only once the update has made progress.
                                return Is<events::UnitProgress>(
                                    e, [](const events::UnitProgress& p) { return p.percent > 0; });
                              }},
                    Operation{"WebCheck", EngineActivity::CheckingWeb,
                              [](clsQVUpdate& c) { c.BtnCheckWebClick(); },
                              [](const EngineEvent& e) {
                                return Is<events::ProgressChanged>(
                                    e, [](const events::ProgressChanged& p) {
                                      return p.text.starts_with("Contacting ");
                                    });
                              }},
                    Operation{"ManualLocate", EngineActivity::Locating,
                              [](clsQVUpdate& c) { c.BtnManualDeviceLocateClick(); },
                              [](const EngineEvent& e) {
                                return Is<events::TitleChanged>(
                                    e, [](const events::TitleChanged& title) {
                                      return title.text == "Switch the device on now!";
                                    });
                              }}),
    [](const testing::TestParamInfo<Operation>& param) { return param.param.name; });

}  // namespace
}  // namespace qv::test
