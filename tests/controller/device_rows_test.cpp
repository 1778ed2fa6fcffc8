// How a device status is shown, the same for the window and qvtool.
#include <gtest/gtest.h>

#include "device_rows.h"

namespace qv {
namespace {

// Walks a table of statuses and checks two lookups on each: LookOf for the failed flag and the
// icon, StatusText for the wording. The text passed in as own comes back unchanged for the
// statuses that have not failed. The two failed ones replace it with a fixed text, and only for
// kStatusErrors do window and console differ, as the console has no icon to click.
TEST(DeviceRowsTest, StatusIsShownWithItsToneIconAndText) {
  const std::string own = "Ready to update to 102";
  struct Case {
    DeviceStatus status;
    bool failed;
    StatusIcon icon;
    std::string window, console;
  } cases[] = {
      {kStatusNoFirmware, false, StatusIcon::None, own, own},
      {kStatusReady, false, StatusIcon::None, own, own},
      {kStatusUpToDate, false, StatusIcon::OK, own, own},
      {kStatusUpdating, false, StatusIcon::None, own, own},
      {kStatusUpdated, false, StatusIcon::OK, own, own},
      {kStatusErrors, true, StatusIcon::Warning,
       "Error(s) detected! click the info icon for more details", "Error(s) detected!"},
      {kStatusNotSupported, true, StatusIcon::Warning,
       "This device is not supported by this update utility",
       "This device is not supported by this update utility"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    const StatusLook look = LookOf(c.status);
    EXPECT_EQ(look.failed, c.failed);
    EXPECT_EQ(look.icon, c.icon);
    EXPECT_EQ(StatusText(c.status, own, StatusWording::Window), c.window);
    EXPECT_EQ(StatusText(c.status, own, StatusWording::Console), c.console);
  }
}

}  // namespace
}  // namespace qv
