/*
 * Checks how a firmware version gets chosen for a device: by the search, by
 * A_SelectLatestFirmwareForDevice, or by the user in the selector, and how the choice goes away
 * when the version is deleted. AddVersion writes versions to disk, and the search picks from them,
 * so they are added before it; the table test instead switches databases afterwards. Results are
 * read from the Selection struct, from the device's firmware and selected flag, and from the
 * RowsChanged events. Device numbers passed to the controller count from 1, while Devices() counts
 * from 0.
 */
#include <gtest/gtest.h>

#include "controller_bed.h"
#include "firm_version.h"
#include "version_db.h"

namespace qv::test {
namespace {

using sim::Model;

class Selection : public ControllerBed {
 protected:
  // One QV-3310 carrying image 10 on COM1 and one carrying image 14 on COM2.
  clsQVUpdate& Searched() {
    AttachCom(1, Unit(Model::QV3310, 1));
    sim::InstrumentConfig at14 = Unit(Model::QV3310, 2);
    // Replacing the last flash file with a version info file for image 14 is all that sets this
    // unit apart from the first.
    at14.flashFiles.back() = sim::VersionInfoFile(14, "0.14A", "", "1 Jan 2009, 10:00:00");
    AttachCom(2, at14);
    auto& c = Create();
    c.A_SearchForConnectedDevices("COM1,COM2");
    // Not an ASSERT, because that returns without a value and this function returns a reference.
    EXPECT_EQ(c.prop_NumDevices(), 2);
    return c;
  }
  // A database of these versions ("12", "14 Beta") of the QV-3310, loaded.
  void Database(const std::vector<std::string>& versions) {
    // Each call gets a folder of its own, db1, db2 and so on, so versions of an earlier case
    // cannot leak into the next.
    const std::string root = temp_.str() + "/db" + std::to_string(++databases_);
    std::filesystem::create_directories(root);
    for (const auto& v : versions) {
      const auto space = v.find(' ');
      // stoi stops at the blank: "14 Beta" gives 14 and the type "Beta", while "12" gives 12 and
      // an empty type, a full release.
      AddVersion(1, std::stoi(v), space == std::string::npos ? "" : v.substr(space + 1), "", root);
    }
    std::string error;
    // A failure here leaves only this helper; the calling test goes on.
    ASSERT_TRUE(controller_->A_RedirectVersionDatabase(root, error)) << error;
  }
  // Puts number and type back into the spelling of the case table, such as "14 Beta" or "13".
  static std::string Chosen(const clsQVUpdate::Selection& s) {
    return std::to_string(s.SelectedReleaseNum) +
           (s.SelectedReleaseType.empty() ? "" : " " + s.SelectedReleaseType);
  }
  int databases_ = 0;
};

TEST_F(Selection, NewestSuitableVersion) {
  struct Case {
    std::vector<std::string> versions;
    int32_t device;  // 1 carries image 10, 2 image 14
    bool force, experimental;
    bool selected;
    std::string chosen;
    bool isUnitVersion;
  };
  // Device 1 carries 10: from 12, 14 Beta and 13 it gets 13, or 14 Beta once experimental versions
  // are allowed. At the same number a release beats a Beta, and the Beta is taken over the RC.
  // Device 2 already carries 14, so 14 is refused unless forced, and then isUnitVersion is true.
  // Force also accepts the older 12, but does not let in the 15 Beta.
  const std::vector<Case> cases{
      {{"12", "14 Beta", "13"}, 1, false, false, true, "13", false},
      {{"12", "14 Beta", "13"}, 1, false, true, true, "14 Beta", false},
      {{"14 Beta", "14"}, 1, false, true, true, "14", false},
      {{"14 RC", "14 Beta"}, 1, false, true, true, "14 Beta", false},
      {{"14 Beta", "15 Alpha"}, 1, false, false, false, "", false},
      {{"14"}, 2, false, false, false, "", false},
      {{"14"}, 2, true, false, true, "14", true},
      {{"15 Beta", "14"}, 2, true, false, true, "14", true},
      {{"12"}, 2, true, false, true, "12", false},
  };
  // One search serves all rows and only the database changes. The fifth row therefore also checks
  // that the 14 Beta picked for device 1 in the fourth is gone.
  auto& c = Searched();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.versions.front() + " device " + std::to_string(k.device));
    Database(k.versions);
    clsQVUpdate::Selection s;
    EXPECT_EQ(c.A_SelectLatestFirmwareForDevice(k.device, &s, k.force, k.experimental), k.selected);
    const auto& device = c.Devices()[static_cast<size_t>(k.device - 1)];
    EXPECT_EQ(device->propSelectedForUpdate(), k.selected);
    std::string message;
    if (k.selected) {
      EXPECT_EQ(Chosen(s), k.chosen);
      EXPECT_EQ(s.IsUnitVersion, k.isUnitVersion);
      // Fatal, because the next lines dereference the pointer.
      ASSERT_NE(device->AGetSelectedFirmware(), nullptr);
      EXPECT_EQ(device->AGetSelectedFirmware()->prop_ImageNumber(), s.SelectedReleaseNum);
      EXPECT_EQ(s.SelectedVersionStr, device->AGetSelectedFirmware()->prop_VersionDisplayName());
      EXPECT_EQ(device->propDeviceStatus(message), 1);
    } else {
      EXPECT_EQ(s.ErrorMsg, "No compatible firmware versions available");
      EXPECT_EQ(device->AGetSelectedFirmware(), nullptr);
      EXPECT_EQ(device->propDeviceStatus(message), 2);  // up to date
    }
  }
}

TEST_F(Selection, IndexOutsideTheListTouchesNothing) {
  AddVersion(1, 103);
  auto& c = Searched();
  // With two devices the valid numbers are 1 and 2, so 0 and 3 are the nearest wrong ones.
  for (int32_t index : {0, 3, -1}) {
    clsQVUpdate::Selection s;
    // Set beforehand to show that a refused call still resets the field.
    s.IsUnitVersion = true;
    EXPECT_FALSE(c.A_SelectLatestFirmwareForDevice(index, &s, true, true));
    EXPECT_EQ(s.ErrorMsg, "Index out of range");
    EXPECT_FALSE(s.IsUnitVersion);
  }
  // The search had selected 103 for this device, and the refused calls must not disturb that.
  EXPECT_TRUE(c.prop_IsSelectedForUpgrade(1));
}

TEST_F(Selection, NoCompatibleVersionKeepsTheSelection) {
  AddVersion(2, 103);  // a QV-4480 version only
  auto& c = Searched();
  const auto& device = c.Devices()[0];
  // A version from outside the database, set by hand, so that there is a selection to lose.
  auto other = MakeVersion(temp_.str() + "/elsewhere", TypicalPackage(1));
  device->ASetFirmwareForUpgrade(other, false);
  device->propSelectedForUpdate(true);
  clsQVUpdate::Selection s;
  EXPECT_FALSE(c.A_SelectLatestFirmwareForDevice(1, &s));
  EXPECT_EQ(s.ErrorMsg, "No compatible firmware versions available");
  EXPECT_EQ(device->AGetSelectedFirmware(), other);
  EXPECT_TRUE(device->propSelectedForUpdate());
}

TEST_F(Selection, SearchSelectsInterimOnlyWhenTheSettingAllowsIt) {
  AddVersion(1, 103);
  AddVersion(1, 104, "Beta");
  for (int32_t setting : {0, 1}) {
    state_.VersionSelect = setting;
    // The controller goes before the units it was connected to. Searched then attaches both units
    // again and creates a controller under the new setting; the versions on disk stay.
    controller_.reset();
    units_.clear();
    auto& c = Searched();
    EXPECT_EQ(c.Devices()[0]->AGetSelectedFirmware()->prop_ImageNumber(), setting ? 104 : 103);
  }
}

TEST_F(Selection, ManualSelectionOffersEveryHealthyVersionNewestFirst) {
  AddVersion(1, 103);
  AddVersion(1, 104, "Beta");
  // Added last and out of order, yet it must be offered last: 104, 103, 12.
  AddVersion(1, 12);
  auto& c = Searched();
  // Counts from 1, so the third offer is offered[2], image 12.
  dialogs_.choose = 3;
  c.BntSelectFirmwareClick(c.Devices()[0]);
  ASSERT_EQ(dialogs_.offered.size(), 3u);
  EXPECT_EQ(dialogs_.offered[0]->prop_ImageNumber(), 104);
  EXPECT_EQ(dialogs_.offered[2]->prop_ImageNumber(), 12);
  EXPECT_EQ(c.Devices()[0]->AGetSelectedFirmware(), dialogs_.offered[2]);
  // After the search and the selector, the second showing the choice.
  const auto changes = recorded_.Of<events::RowsChanged>();
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_TRUE(changes[1].rows[0].selected);
  // The blank after 12 is part of the comparison, so a number such as 120 would not match.
  EXPECT_EQ(changes[1].rows[0].selectedVersion.substr(0, 3), "12 ");
}

TEST_F(Selection, DeletedVersionLeavesBothDevicesWithoutIt) {
  AddVersion(1, 103);
  AttachCom(1, Unit(Model::QV3310, 1));
  AttachCom(2, Unit(Model::QV3310, 2));
  auto& c = Create();
  c.A_SearchForConnectedDevices("COM1,COM2");
  ASSERT_EQ(c.Devices()[0]->AGetSelectedFirmware(), c.Devices()[1]->AGetSelectedFirmware());
  // Two null pointers would also pass the comparison above.
  ASSERT_NE(c.Devices()[0]->AGetSelectedFirmware(), nullptr);
  // Drops the events of the search, so the count below covers the deletion alone.
  recorded_.Clear();
  c.VersionDB().A_DeleteFirmware(1, 1, 1);
  for (const auto& device : c.Devices()) {
    EXPECT_EQ(device->AGetSelectedFirmware(), nullptr);
    EXPECT_FALSE(device->propSelectedForUpdate());
  }
  const auto changes = recorded_.Of<events::RowsChanged>();
  // Both devices lose their version, but the views get a single event with all rows.
  ASSERT_EQ(changes.size(), 1u);
  for (const auto& row : changes[0].rows) {
    EXPECT_FALSE(row.hasFirmware);
    EXPECT_FALSE(row.selected);
  }
}

}  // namespace
}  // namespace qv::test
