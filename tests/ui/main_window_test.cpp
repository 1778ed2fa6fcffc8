/*
 * Drives the main window without a controller: tests push display modes, unit rows and progress
 * into a real frmMain, then read back its labels, pictures and buttons. In the other direction,
 * clicks and keys arrive as names in events_.raised, in the order they were raised. The window is
 * opened first, put in a mode and then given its rows; settings such as the automation mode are
 * changed before it opens. Lists from Shown are read by position, index 0 being the topmost row or
 * group. The keyboard tests also need the window to be active, because keys follow the focus.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>
#include <QMovie>
#include <QProgressBar>
#include <QScreen>
#include <QTest>
#include <array>
#include <cmath>
#include <limits>

#include "clickable_label.h"
#include "firm_version.h"
#include "picture_button.h"
#include "window_fixture.h"

namespace qv::test {
namespace {

// Position i of visible and of keys describes slot i. Hidden slots have a picture as well, so all
// six keys are compared in each mode.
struct ModeCase {
  int32_t mode;
  const char* visible;              // a slot's button: '+' shown, '-' hidden
  std::array<const char*, 6> keys;  // the picture a slot shows: the word, "X" when disabled
};

class MainWindowTest : public WindowTest {
 protected:
  // The window on the screen, in the display mode given.
  ui::frmMain& ShowIn(int32_t mode) {
    ui::frmMain& window = Open();
    window.show();
    window.prop_DisplayMode(mode);
    return window;
  }
  // The window on the screen, listing the units.
  ui::frmMain& ShowList(const DeviceList& units) {
    // The list mode is set before the rows are linked, so the rows appear in the mode in which
    // they can be clicked.
    ui::frmMain& window = ShowIn(DisplayDeviceList);
    window.A_LinkDevicesToDisplay(RowsOf(units));
    return window;
  }
};

TEST_F(MainWindowTest, EachModeShowsItsButtons) {
  // Slots change their role with the mode: slot 4 is Exit in the list, Cancel while busy and OK
  // after an error. Update is shown but disabled in the list because no units are linked here.
  const ModeCase cases[] = {
      {DisplayInitialising,
       "------",
       {"WebX", "FindX", "UpdateX", "OptionsX", "ExitX", "DetailsX"}},
      {DisplayCheckingWeb,
       "----+-",
       {"WebX", "FindX", "UpdateX", "OptionsX", "Cancel", "DetailsX"}},
      {DisplaySearching, "----+-", {"WebX", "FindX", "UpdateX", "OptionsX", "Cancel", "DetailsX"}},
      {DisplayDeviceList, "+++++-", {"Web", "Find", "UpdateX", "Options", "Exit", "DetailsX"}},
      {DisplayUpdating, "----+-", {"WebX", "FindX", "UpdateX", "OptionsX", "Cancel", "CancelX"}},
      {DisplayError, "----++", {"WebX", "FindX", "UpdateX", "ExitX", "OK", "Details"}},
  };
  // One window goes through all the modes in turn, so a button left over from the mode before
  // would be noticed.
  ui::frmMain& window = Open();
  window.show();
  for (const ModeCase& c : cases) {
    window.prop_DisplayMode(c.mode);
    EXPECT_EQ(window.prop_DisplayMode(), c.mode);
    for (int i = 0; i < 6; ++i) {
      SCOPED_TRACE("mode " + std::to_string(c.mode) + " slot " + std::to_string(i));
      ui::PictureButton& button = window.slotButton(i);
      EXPECT_EQ(button.isVisibleTo(&window), c.visible[i] == '+');
      EXPECT_EQ(button.pictureKey(), c.keys[i]);
    }
  }
}

// One unit is listed so that Update is enabled for the first five clicks. Those give five events,
// the error mode two and the two busy modes one Cancel each; the last four clicks go to hidden
// slots and add nothing, which makes nine.
TEST_F(MainWindowTest, ButtonsRaiseTheirEventsOnlyWhenShownAndEnabled) {
  ui::frmMain& window = ShowList({Unit(kDeviceQV3310, "A1")});
  for (int i = 0; i < 5; ++i) QTest::mouseClick(&window.slotButton(i), Qt::LeftButton);
  window.prop_DisplayMode(DisplayError);
  QTest::mouseClick(&window.slotButton(4), Qt::LeftButton);
  QTest::mouseClick(&window.slotButton(5), Qt::LeftButton);
  window.prop_DisplayMode(DisplaySearching);
  QTest::mouseClick(&window.slotButton(4), Qt::LeftButton);
  window.prop_DisplayMode(DisplayUpdating);
  QTest::mouseClick(&window.slotButton(4), Qt::LeftButton);
  for (int i = 0; i < 4; ++i) QTest::mouseClick(&window.slotButton(i), Qt::LeftButton);
  EXPECT_EQ(events_.raised,
            (std::vector<std::string>{"CheckWeb", "LocalUnits", "UpdateUnits", "Options", "Exit",
                                      "OK", "MoreDetails", "Cancel", "Cancel"}));
}

TEST_F(MainWindowTest, AutomationLeavesOnlyCancelAndHidesTheLink) {
  // Set before the window is opened, so that it is in force from the first mode on.
  state_.AutomationMode = true;
  ui::frmMain& window = ShowIn(DisplayDeviceList);
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(window.slotButton(i).isVisibleTo(&window));
    EXPECT_FALSE(window.slotButton(i).isEnabled()) << i;
  }
  EXPECT_TRUE(Child("noDevices").isVisibleTo(&window));
  EXPECT_FALSE(Child("locateLink").isVisibleTo(&window));
  // Slot 4 turns into Cancel here, the one button an automation client can still use; back in an
  // error it becomes OK and is disabled again.
  window.prop_DisplayMode(DisplaySearching);
  EXPECT_TRUE(window.slotButton(4).isEnabled());
  window.prop_DisplayMode(DisplayError);
  EXPECT_FALSE(window.slotButton(4).isEnabled());  // OK
  EXPECT_FALSE(window.slotButton(5).isEnabled());  // Details

  // Rows raise nothing for an automation client.
  window.prop_DisplayMode(DisplayDeviceList);
  window.A_LinkDevicesToDisplay(RowsOf({Unit(kDeviceQV3310, "A1")}));
  // The same click raises UnitInfo outside automation.
  QTest::mouseClick(Shown<ui::ClickableLabel>("infoButton").front(), Qt::LeftButton);
  EXPECT_TRUE(events_.raised.empty());
}

TEST_F(MainWindowTest, NoDevicesShowsThePlaceholderAndTheLink) {
  ui::frmMain& window = ShowIn(DisplayDeviceList);
  // There is nothing to update in an empty list, so Update stays disabled although the mode would
  // offer it.
  EXPECT_FALSE(window.slotButton(2).isEnabled());
  EXPECT_EQ(Child("noDevices").text(), "No devices are connected!");
  QLabel& link = Child("locateLink");
  EXPECT_EQ(link.text(), "If your device is non-responsive or cannot be found click here");
  EXPECT_EQ(Child("noDevicesPicture").property("imageKey").toString(), "Unknown");
  QTest::mouseClick(&link, Qt::LeftButton);
  EXPECT_EQ(events_.raised, std::vector<std::string>{"ManualLocate"});
}

// The units arrive as 4480, 3310, 4480. The 4480 group comes first because B1 does, and B2 moves
// up past A1 to join it, so the rows read B1, B2, A1.
TEST_F(MainWindowTest, GroupsFollowTheFirstOccurrenceOfEachType) {
  ui::frmMain& window =
      ShowList({Unit(kDeviceQV4480, "B1"), Unit(kDeviceQV3310, "A1"), Unit(kDeviceQV4480, "B2")});
  const auto titles = Shown("productTitle");
  ASSERT_EQ(titles.size(), 2u);
  EXPECT_EQ(titles[0]->text(), "QV-4480 Central Office Simulators");
  EXPECT_EQ(titles[1]->text(), "QV-3310 Telephone Line Monitors");
  const auto pictures = Shown("productPicture");
  EXPECT_EQ(pictures[0]->property("imageKey").toString(), "QV-4480");
  EXPECT_EQ(pictures[1]->property("imageKey").toString(), "QV-3310");

  const auto serials = Shown("serialNumber");
  ASSERT_EQ(serials.size(), 3u);
  EXPECT_EQ(serials[0]->text(), "B1");
  EXPECT_EQ(serials[1]->text(), "B2");
  EXPECT_EQ(serials[2]->text(), "A1");
  // Titles and rows may have different parents, so their positions are compared in window
  // coordinates.
  const auto y = [&](QWidget* w) { return w->mapTo(&window, QPoint()).y(); };
  EXPECT_LT(y(serials[1]), y(titles[1]));
  EXPECT_GT(y(serials[2]), y(titles[1]));
  EXPECT_TRUE(window.slotButton(2).isEnabled());  // Update, now that there is a group

  // Columns line up across groups.
  EXPECT_EQ(serials[0]->mapTo(&window, QPoint()).x(), serials[2]->mapTo(&window, QPoint()).x());
}

TEST_F(MainWindowTest, RowsShowTheDevicesState) {
  struct RowCase {
    int32_t status;
    const char* statusText;  // what the device says
    const char* shown;       // what the row shows
    const char* icon;        // "" for none
    bool red;
  };
  // For 5 and 6 the row puts its own words in place of the device's, and only these two are red
  // with a warning. Both 2 and 4 get the OK picture; 0 and 1 have none.
  const RowCase cases[] = {
      {0, "No firmware selected", "No firmware selected", "", false},
      {1, "Release 14  (1.04A)", "Release 14  (1.04A)", "", false},
      {2, "Up to date", "Up to date", "OK", false},
      {4, "Updated successfully", "Updated successfully", "OK", false},
      {5, "One or more errors occured", "Error(s) detected! click the info icon for more details",
       "Warning", true},
      {6, "", "This device is not supported by this update utility", "Warning", true},
  };
  ui::frmMain& window = ShowIn(DisplayDeviceList);
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.status);
    auto unit = Unit(kDeviceQV3360, "C1", c.status);
    unit->statusText = c.statusText;
    // Linking again replaces the row of the case before, so front() is this case's row.
    window.A_LinkDevicesToDisplay(RowsOf({unit}));
    // On a small screen a long status is cut, and whole in its tip.
    const QLabel* status = Shown("statusText").front();
    EXPECT_EQ(status->toolTip().isEmpty() ? status->text() : status->toolTip(), c.shown);
    // Only visible icons are collected, so an empty list means that the row shows no icon.
    const auto icons = Shown("statusIcon");
    EXPECT_EQ(icons.empty() ? "" : icons.front()->property("imageKey").toString(), c.icon);
    for (const char* name : {"serialNumber", "currentFirmware", "statusText"}) {
      const QColor colour = Shown(name).front()->palette().color(QPalette::WindowText);
      // Compared with the flag, so the check fails both when red is missing and when it appears
      // where it should not.
      EXPECT_EQ(colour == QColor(255, 0, 0), c.red) << name;
    }
  }
}

TEST_F(MainWindowTest, SelectionAndReleaseTypePictures) {
  auto unit = Unit(kDeviceQV3310, "A1");
  ui::frmMain& window = ShowList({unit});
  EXPECT_EQ(Shown("selectBox").front()->property("imageKey").toString(), "UnChecked");
  EXPECT_TRUE(Shown("releaseType").empty());  // no version selected
  unit->selectedForUpdate = true;
  // The flag is changed on the unit itself; the row is then brought up to date without being
  // linked again.
  window.A_UpdateUnitDisplay(RowsOf({unit}));
  EXPECT_EQ(Shown("selectBox").front()->property("imageKey").toString(), "Checked");
}

TEST_F(MainWindowTest, RowClicksRaiseEventsOnlyInTheDeviceList) {
  ui::frmMain& window = ShowList({Unit(kDeviceQV3310, "A1")});
  // Looks the label up anew for each click, because the rows may have been rebuilt; there must be
  // a visible one of that name.
  const auto click = [&](const char* name) {
    QTest::mouseClick(Shown<ui::ClickableLabel>(name).front(), Qt::LeftButton);
  };
  click("selectBox");
  click("infoButton");
  click("versionChooser");
  // The two clicks after this change must add nothing: five clicks, three events, each event
  // carrying the serial number of its row.
  window.prop_DisplayMode(DisplayUpdating);
  click("selectBox");
  click("infoButton");
  EXPECT_EQ(events_.raised,
            (std::vector<std::string>{"SelectForUpdate A1", "UnitInfo A1", "SelectFirmware A1"}));
}

// Values outside 0 to 100 are held at the nearer end, so 150 gives 100 and -5 gives 0. A value
// that is not a number counts as 0.
TEST_F(MainWindowTest, ProgressIsClampedAndShownOnlyWhileUpdating) {
  struct ProgressCase {
    float percent;
    int value;
    const char* text;
  };
  const ProgressCase cases[] = {
      {150.0f, 100, "100 %"},
      {-5.0f, 0, "0 %"},
      {42.4f, 42, "42 %"},
      {2.5f, 2, "3 %"},  // the bar rounds halves to even, the text rounds them up
      {std::numeric_limits<float>::quiet_NaN(), 0, "0 %"},
  };
  auto unit = Unit(kDeviceQV3310, "A1", 3);
  ui::frmMain& window = ShowIn(DisplayUpdating);
  window.A_LinkDevicesToDisplay(RowsOf({unit, Unit(kDeviceQV3310, "A2")}));
  // Tells the window whose row the shared bar belongs over; the rows must be linked first, so that
  // there is one to cover.
  window.A_SelectDeviceForUpdate(unit);
  auto* bar = window.findChild<QProgressBar*>("progressBar");
  ASSERT_TRUE(bar->isVisibleTo(&window));
  // Over the current device's row.
  const QLabel* serial = Shown("serialNumber").front();
  // Bar and label may differ in height, so their middles are compared, with two pixels of room for
  // rounding.
  EXPECT_NEAR(bar->mapTo(&window, QPoint(0, bar->height() / 2)).y(),
              serial->mapTo(&window, QPoint(0, serial->height() / 2)).y(), 2);
  for (const ProgressCase& c : cases) {
    window.A_DeviceUpdateStatus("Updating A1", "Writing", c.percent);
    EXPECT_EQ(bar->value(), c.value) << c.percent;
    EXPECT_EQ(bar->text(), c.text) << c.percent;
  }
  EXPECT_EQ(Child("title").text(), "Updating A1");
  EXPECT_EQ(Child("progress").text(), "Writing");

  window.prop_DisplayMode(DisplayDeviceList);
  // A report that comes after the run is dropped: the bar stays at 0 and hidden, and the progress
  // text remains the last one of the run.
  window.A_DeviceUpdateStatus("Other", "Other", 70);
  EXPECT_EQ(bar->value(), 0);
  EXPECT_FALSE(bar->isVisibleTo(&window));
  EXPECT_EQ(Child("progress").text(), "Writing");
}

TEST_F(MainWindowTest, EachRowShowsItsOwnProgressInAParallelRun) {
  auto first = Unit(kDeviceQV3310, "A1", 3), second = Unit(kDeviceQV3310, "A2", 3);
  ui::frmMain& window = ShowIn(DisplayUpdating);
  window.A_LinkDevicesToDisplay(RowsOf({first, second}));
  // Collects only the bars on display, since a bar may exist without being shown.
  auto rowBars = [&] {
    std::vector<QProgressBar*> shown;
    for (auto* bar : window.findChildren<QProgressBar*>("rowProgressBar")) {
      if (bar->isVisibleTo(&window)) shown.push_back(bar);
    }
    return shown;
  };
  // The second device reports first, so a bar tied to the order of reports instead of to its
  // device would cover the wrong row. Its later report replaces the earlier one, giving file 3 and
  // 60.
  window.A_DeviceRowStatus(second, "Saving", "file 2", 40);
  window.A_DeviceRowStatus(first, "Boot 5%p", "", 10.4f);
  window.A_DeviceRowStatus(second, "Saving", "file 3", 60);
  ASSERT_EQ(rowBars().size(), 2u);
  const auto serials = Shown("serialNumber");
  for (QProgressBar* bar : rowBars()) {
    // Each bar over its own device's row, with that device's step.
    const bool isSecond = bar->value() == 60;
    const QLabel* serial = serials.at(isSecond ? 1 : 0);
    EXPECT_NEAR(bar->mapTo(&window, QPoint(0, bar->height() / 2)).y(),
                serial->mapTo(&window, QPoint(0, serial->height() / 2)).y(), 2);
    // Step and detail are joined by a dash, which is left out when there is no detail. In a
    // progress bar's text %p stands for the percentage, so a percent sign in a step's name is
    // shown as the full-width character; otherwise "Boot 5%p" at 10 would read "Boot 510".
    EXPECT_EQ(bar->text(), isSecond ? QString("Saving - file 3  60 %")
                                    : QString("Boot 5") + QChar(0xFF05) + "p  10 %");
  }
  EXPECT_FALSE(window.findChild<QProgressBar*>("progressBar")->isVisibleTo(&window));

  // Gone with the run, and not back with the next one until its devices report.
  window.prop_DisplayMode(DisplayDeviceList);
  // Comes after the run has ended, so it must neither show a bar now nor leave one behind for the
  // next run.
  window.A_DeviceRowStatus(first, "Late", "", 99);
  EXPECT_TRUE(rowBars().empty());
  window.prop_DisplayMode(DisplayUpdating);
  EXPECT_TRUE(rowBars().empty());
}

TEST_F(MainWindowTest, NewVersionMessageShowsOnlyInTheDeviceList) {
  ui::frmMain& window = ShowIn(DisplayUpdating);
  // Given while an update is running, the message is kept and appears as soon as the list returns,
  // without being sent again.
  window.prop_NewVersionMessage("A newer version is available");
  QLabel& banner = Child("newVersionBanner");
  EXPECT_FALSE(banner.isVisibleTo(&window));
  window.prop_DisplayMode(DisplayDeviceList);
  EXPECT_TRUE(banner.isVisibleTo(&window));
  EXPECT_EQ(banner.text(), "A newer version is available");
  QTest::mouseClick(&banner, Qt::LeftButton);
  EXPECT_EQ(events_.raised, std::vector<std::string>{"NewerVersion"});
}

TEST_F(MainWindowTest, CloseIsRefusedOutsideTheDeviceList) {
  ui::frmMain& window = ShowIn(DisplayCheckingWeb);
  // The refusal returns at once; its box stays open beside the running operation, and only one.
  EXPECT_FALSE(window.close());
  EXPECT_FALSE(window.close());
  EXPECT_TRUE(window.isVisible());
  // Two refused closes share a single box.
  const auto boxes = window.findChildren<QMessageBox*>("closeRefusal");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0]->isVisible());
  EXPECT_EQ(boxes[0]->text(),
            "To prevent damage to the connected instruments the firmware update utility cannot "
            "be shut down at this moment.\nPlease wait until the current operation completes.");
  EXPECT_EQ(boxes[0]->icon(), QMessageBox::Critical);
  EXPECT_TRUE(events_.raised.empty());
  boxes[0]->accept();

  // In the device list the close asks the controller, which may keep the program running.
  window.prop_DisplayMode(DisplayDeviceList);
  // The fixture's events turn the exit down until cancelExit is cleared. Both attempts raise Exit,
  // the refused one as well, while the refusals in the web check raised nothing.
  EXPECT_FALSE(window.close());
  events_.cancelExit = false;
  EXPECT_TRUE(window.close());
  EXPECT_EQ(events_.raised, (std::vector<std::string>{"Exit", "Exit"}));
}

TEST_F(MainWindowTest, LongTextsAndManyDevicesKeepTheWindowOnTheScreen) {
  DeviceList units;
  for (int i = 0; i < 64; ++i) {
    // The types cycle through 1, 2 and 3, so the 64 rows fall into three groups. The serial,
    // description and status are each far longer than usual, and the status ends in a tab and a
    // line break.
    auto unit = Unit(1 + i % 3, std::string(40, 'S') + std::to_string(i));
    unit->description = std::string(500, 'D');
    unit->statusText = std::string(300, 'x') + "\t\r\n";
    units.push_back(unit);
  }
  ui::frmMain& window = ShowList(units);
  const QRect screen = window.screen()->availableGeometry();
  EXPECT_TRUE(window.deviceFrameScrolls());
  EXPECT_LE(window.height(), screen.height());
  EXPECT_LE(window.width(), screen.width());
  QLabel* title = Shown("productTitle").front();
  // A title too long for the window is cut and ends in an ellipsis, 0x2026; the tip holds the
  // whole of it, with the plural "s" that group titles get.
  EXPECT_TRUE(title->text().endsWith(QChar(0x2026)));
  EXPECT_EQ(title->toolTip(), QString(500, 'D') + "s");
  // A line break in a status would make its row taller, so none may reach the label.
  EXPECT_FALSE(Shown("statusText").front()->text().contains('\n'));
}

// Rows of uneven width, fixed by the index alone, so that the same count gives the same list each
// time and window positions can be compared. Unit 8 has type 3, the serial S87777 and a status of
// 37 characters.
DeviceList Units(int count) {
  DeviceList units;
  for (int i = 0; i < count; ++i) {
    auto unit = std::make_shared<FakeUnit>();
    unit->type = 1 + i % 3;
    unit->description = DeviceTypeDescription(unit->type);
    unit->serial = "S" + std::to_string(i) + std::string(static_cast<size_t>(i % 7) * 4, '7');
    unit->statusText = std::string(static_cast<size_t>(10 + i % 5 * 9), 'r');
    units.push_back(unit);
  }
  return units;
}

// Twelve steps are run three times from each of three starting places. After each step the window
// must lie wholly on the screen, keep its width and stand where it stood when the same step was
// first seen.
TEST_F(MainWindowTest, WindowStaysWholeAndInPlaceThroughModesAndSearches) {
  // The name is also the key under which a position is remembered, so steps of the same name, such
  // as the two searches, must end in the same place even though different views come before them.
  struct Step {
    const char* what;
    int32_t mode;
    int units;  // -1: the list as it was
  };
  const Step steps[] = {
      {"start", DisplayInitialising, -1},    {"web check", DisplayCheckingWeb, -1},
      {"list, none", DisplayDeviceList, 0},  {"search", DisplaySearching, -1},
      {"list, three", DisplayDeviceList, 3}, {"update", DisplayUpdating, -1},
      {"error", DisplayError, -1},           {"list, many", DisplayDeviceList, 60},
      {"search", DisplaySearching, -1},      {"list, one", DisplayDeviceList, 1},
      {"web check", DisplayCheckingWeb, -1}, {"list, many", DisplayDeviceList, 60},
  };
  ui::frmMain& window = Open();
  window.Show();
  window.A_SetErrorDisplayMessage(
      "Error Occurred While Checking For Updates",
      "An error occured while getting version information from the website.");
  const QRect screen = window.screen()->availableGeometry();
  for (const QPoint start : {screen.center(), screen.bottomRight(), screen.topLeft()}) {
    SCOPED_TRACE(start.x());
    // Puts the window's middle on the given point. At the two corners it then hangs partly off the
    // screen, so the first step has to bring it back.
    window.move(start - QPoint(window.width() / 2, window.height() / 2));
    // Begun afresh for each starting place, as the window may settle somewhere else from there.
    std::map<std::string, QRect> placed;
    int width = -1;
    for (int round = 0; round < 3; ++round) {
      for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        window.prop_DisplayMode(step.mode);
        if (step.units >= 0) window.A_LinkDevicesToDisplay(RowsOf(Units(step.units)));
        const QRect frame = window.frameGeometry();
        EXPECT_TRUE(screen.contains(frame))
            << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        // The same view lands on the same place every time: nothing drifts.
        const auto [seen, first] = placed.emplace(step.what, frame);
        // An entry already there is left as it was by emplace, so seen holds the frame of the
        // first visit and later visits are compared with that, which also catches a slow drift.
        if (!first) {
          EXPECT_EQ(seen->second, frame);
        }
        // Content changes leave the width as it is.
        if (width < 0) width = window.width();
        EXPECT_EQ(window.width(), width);
      }
    }
  }
  EXPECT_TRUE(window.deviceFrameScrolls());
}

// Unlike a product title in the list, the error title is not shortened. It must have the height
// its wrapped lines need at the label's width, and its right edge must stay inside the window.
TEST_F(MainWindowTest, ErrorTitleIsShownWhole) {
  ui::frmMain& window = ShowIn(DisplayError);
  const QString title = "Error Occurred while importing firmware archives for first use";
  window.A_SetErrorDisplayMessage(title.toStdString(), "One or more errors occured.");
  QLabel& shown = Child("errorTitle");
  EXPECT_EQ(shown.text(), title);
  EXPECT_GE(shown.height(), shown.heightForWidth(shown.width()));
  EXPECT_LE(shown.mapTo(&window, QPoint(shown.width(), 0)).x(), window.width());
}

class KeyboardTest : public MainWindowTest {
 protected:
  // Waits until the window is active, since focus and shortcuts depend on it. The check is an
  // EXPECT because an ASSERT cannot be used in a function that returns a value.
  ui::frmMain& Active(const DeviceList& units) {
    ui::frmMain& window = ShowList(units);
    QApplication::setActiveWindow(&window);
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    return window;
  }
};

TEST_F(KeyboardTest, MnemonicsClickTheBarButtons) {
  struct Case {
    int32_t mode;
    Qt::Key key;
    const char* event;  // "" for none
  };
  // A letter follows what the mode shows: Alt+O is Options in the list and OK after an error, and
  // a letter whose button is hidden, such as F during an update, does nothing.
  const Case cases[] = {
      {DisplayDeviceList, Qt::Key_W, "CheckWeb"},
      {DisplayDeviceList, Qt::Key_F, "LocalUnits"},
      {DisplayDeviceList, Qt::Key_U, "UpdateUnits"},
      {DisplayDeviceList, Qt::Key_O, "Options"},
      {DisplayDeviceList, Qt::Key_X, "Exit"},
      {DisplaySearching, Qt::Key_C, "Cancel"},
      {DisplayUpdating, Qt::Key_C, "Cancel"},
      {DisplayUpdating, Qt::Key_F, ""},
      {DisplayError, Qt::Key_O, "OK"},
      {DisplayError, Qt::Key_D, "MoreDetails"},
      {DisplayError, Qt::Key_X, ""},
  };
  ui::frmMain& window = Active({Unit(kDeviceQV3310, "A1")});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.event) + " in mode " + std::to_string(c.mode));
    window.prop_DisplayMode(c.mode);
    events_.raised.clear();
    QTest::keyClick(&window, c.key, Qt::AltModifier);
    QTest::qWait(300);  // the button's click animation
    EXPECT_EQ(events_.raised,
              *c.event ? std::vector<std::string>{c.event} : std::vector<std::string>{});
  }
}

// Enter takes the mode's main button, which is Find in the list, OK after an error and Cancel
// while busy. Escape cancels or confirms likewise, but in the list it does nothing, so a stray key
// cannot end the program.
TEST_F(KeyboardTest, EnterAndEscapeDoWhatTheModeOffers) {
  struct Case {
    int32_t mode;
    Qt::Key key;
    const char* event;  // "" for none
  };
  const Case cases[] = {
      {DisplayError, Qt::Key_Return, "OK"},
      {DisplayError, Qt::Key_Escape, "OK"},
      {DisplayUpdating, Qt::Key_Escape, "Cancel"},
      {DisplaySearching, Qt::Key_Escape, "Cancel"},
      {DisplayCheckingWeb, Qt::Key_Enter, "Cancel"},
      {DisplayDeviceList, Qt::Key_Escape, ""},
      {DisplayDeviceList, Qt::Key_Return, "LocalUnits"},
      {DisplayInitialising, Qt::Key_Escape, ""},
  };
  ui::frmMain& window = Active({Unit(kDeviceQV3310, "A1")});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.event) + " in mode " + std::to_string(c.mode));
    window.prop_DisplayMode(c.mode);
    events_.raised.clear();
    // A real key press goes to the widget with the focus and passes up to the window if unused, so
    // it is sent there; without a focused widget the window gets it directly.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &window;
    QTest::keyClick(target, c.key);
    EXPECT_EQ(events_.raised,
              *c.event ? std::vector<std::string>{c.event} : std::vector<std::string>{});
  }
  // Enter on a focused button clicks that button, not the default one.
  window.prop_DisplayMode(DisplayDeviceList);
  events_.raised.clear();
  window.slotButton(3).setFocus();
  QTest::keyClick(&window.slotButton(3), Qt::Key_Return);
  EXPECT_EQ(events_.raised, std::vector<std::string>{"Options"});
}

// The first row has four stops, the second three and the bar five, twelve together. The thirteenth
// name must therefore be the first select box again, which shows that the focus goes round.
TEST_F(KeyboardTest, TabReachesEveryRowControlInReadingOrder) {
  auto a1 = Unit(kDeviceQV3310, "A1"), b1 = Unit(kDeviceQV4480, "B1");
  // Any version will do: with one selected, the row shows the release-type icon, which is then a
  // stop of its own.
  a1->selected = std::make_shared<clsFirmVersion>();
  Active({a1, b1});
  Shown<ui::ClickableLabel>("selectBox").front()->setFocus();
  std::vector<std::string> order;
  for (int i = 0; i < 13; ++i) {
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    // The bar buttons have no object name, so they are listed by their accessible name.
    order.push_back(focused->objectName().isEmpty() ? focused->accessibleName().toStdString()
                                                    : focused->objectName().toStdString());
    QTest::keyClick(focused, Qt::Key_Tab);
  }
  // The second row has no version, so no release-type icon to stop at.
  EXPECT_EQ(order,
            (std::vector<std::string>{"selectBox", "infoButton", "releaseType", "versionChooser",
                                      "selectBox", "infoButton", "versionChooser", "Web", "Find",
                                      "Update", "Options", "Exit", "selectBox"}));

  // A focused row control takes Enter and Space as a click.
  Shown<ui::ClickableLabel>("infoButton").back()->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  Shown<ui::ClickableLabel>("selectBox").front()->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  EXPECT_EQ(events_.raised, (std::vector<std::string>{"UnitInfo B1", "SelectForUpdate A1"}));
}

TEST_F(MainWindowTest, WorksWithoutItsPictures) {
  // Called before the window is opened, so that it is built with no pictures to load.
  UseArtwork(false);
  ui::frmMain& window = ShowIn(DisplaySearching);
  // Without its picture file the animation stays hidden, even in a busy mode.
  EXPECT_FALSE(window.findChild<QLabel*>("animation")->isVisibleTo(&window));
  window.prop_DisplayMode(DisplayDeviceList);
  window.A_LinkDevicesToDisplay(RowsOf({Unit(kDeviceQV3310, "A1", 5)}));
  // Plain stand-ins keep the row readable and clickable.
  EXPECT_FALSE(Shown("selectBox").front()->text().isEmpty());
  QTest::mouseClick(Shown<ui::ClickableLabel>("selectBox").front(), Qt::LeftButton);
  QTest::mouseClick(&window.slotButton(1), Qt::LeftButton);
  EXPECT_EQ(events_.raised, (std::vector<std::string>{"SelectForUpdate A1", "LocalUnits"}));
}

TEST_F(MainWindowTest, AnimationPlaysInTheBusyModes) {
  ui::frmMain& window = Open();
  window.show();
  QLabel& animation = Child("animation");
  // The movie must be running in each busy mode, also when one follows straight after another.
  for (int32_t mode : {DisplayCheckingWeb, DisplaySearching, DisplayUpdating}) {
    window.prop_DisplayMode(mode);
    EXPECT_TRUE(animation.isVisibleTo(&window)) << mode;
    ASSERT_NE(animation.movie(), nullptr);
    EXPECT_EQ(animation.movie()->state(), QMovie::Running);
  }
  // Stops and hides the animation while the mode is still updating; the change to the list
  // afterwards must not bring it back.
  window.A_StopAnimation();
  EXPECT_FALSE(animation.isVisibleTo(&window));
  window.prop_DisplayMode(DisplayDeviceList);
  EXPECT_FALSE(animation.isVisibleTo(&window));
}

}  // namespace
}  // namespace qv::test
