/*
 * Drives the error window through the ErrorLog it was built on and checks what the user would see.
 * The tests change the log or send mouse and key events, then read rectangles, texts and pixel
 * colours back from the window. Two numberings meet here: the log hands out references from 0 and
 * goes on after a clear, while panel positions count from 1 and start again.
 */
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>

#include "frm_error_display.h"

namespace qv::ui {
namespace {

// One time for every instance, so the order of the panels cannot come from it.
const LogTime kTime = std::chrono::system_clock::from_time_t(1173103407);

// Members are destroyed in reverse order, so window_ goes before the log_ it was given.
class ErrorDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    window_.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
  }
  int32_t Insert(const std::string& title, int messages = 0) {
    const int32_t reference = log_.A_InsertErrorInstance(title, kTime);
    for (int m = 1; m <= messages; ++m) {
      log_.A_AddErrorToInstance(reference, "Error: message " + std::to_string(m));
    }
    return reference;
  }
  // The panel's fill as the user sees it, just inside its top left corner.
  QColor Fill(int32_t position) {
    const QRect panel = window_.panelRect(position);
    // panelRect counts from the top of the whole list, the picture from the top of the viewport. A
    // panel at 500 with the list scrolled by 300 is therefore read at y = 202.
    const QPoint inside(panel.left() + 2, panel.top() + 2 - window_.verticalScrollBar()->value());
    return window_.viewport()->grab().toImage().pixelColor(inside);
  }
  int CollapsedHeight() const { return window_.fontMetrics().height() + 12; }

  ErrorLog log_;
  frmErrorDisplay window_{log_};
};

TEST_F(ErrorDisplay, PanelsStandInInsertionOrderAndGoWithAClear) {
  EXPECT_EQ(Insert("first"), 0);
  EXPECT_EQ(Insert("second"), 1);
  Insert("third");
  EXPECT_LT(window_.panelRect(1).bottom(), window_.panelRect(2).top());
  EXPECT_LT(window_.panelRect(2).bottom(), window_.panelRect(3).top());
  EXPECT_EQ(window_.titleText(3), "third");
  // Positions outside the log show nothing.
  for (const int32_t outside : {0, 4, -1}) {
    EXPECT_TRUE(window_.panelRect(outside).isEmpty()) << outside;
    EXPECT_TRUE(window_.titleText(outside).isEmpty()) << outside;
    EXPECT_TRUE(window_.timeText(outside).isEmpty()) << outside;
  }

  EXPECT_TRUE(window_.emptyNote().isEmpty());
  log_.A_ClearErrors();
  EXPECT_TRUE(window_.panelRect(1).isEmpty());
  EXPECT_FALSE(window_.emptyNote().isEmpty());
  EXPECT_EQ(window_.positionAt(QPoint(20, 10)), 0);

  // The reference count goes on; the new instance is the list's first panel again.
  EXPECT_EQ(Insert("after the clear"), 3);
  EXPECT_EQ(window_.positionAt(window_.panelRect(1).center()), 1);
}

TEST_F(ErrorDisplay, SelectingCollapsesTheOldPanelAndExpandsTheNew) {
  const int32_t first = Insert("first", 3);
  const int32_t second = Insert("second", 2);
  log_.A_SelectErrorInstance(first);
  // A loose lower bound, free of the exact line spacing: three messages must add more than 60
  // pixels.
  EXPECT_GT(window_.panelRect(1).height(), CollapsedHeight() + 3 * 20);
  EXPECT_EQ(window_.panelRect(2).height(), CollapsedHeight());
  EXPECT_EQ(Fill(1), QColor(240, 224, 224));
  EXPECT_EQ(Fill(2), QColor(240, 240, 240));

  log_.A_SelectErrorInstance(second);
  EXPECT_EQ(window_.panelRect(1).height(), CollapsedHeight());
  EXPECT_GT(window_.panelRect(2).height(), CollapsedHeight() + 2 * 20);
  EXPECT_EQ(Fill(1), QColor(240, 240, 240));
  EXPECT_EQ(Fill(2), QColor(240, 224, 224));

  // A reference number that no instance has selects nothing.
  log_.A_SelectErrorInstance(99);
  // Only references 0 and 1 exist, so the earlier selection keeps its fill.
  EXPECT_EQ(Fill(2), QColor(240, 224, 224));
}

TEST_F(ErrorDisplay, MessagesAddedToTheSelectedPanelGrowIt) {
  const int32_t reference = Insert("growing", 1);
  log_.A_SelectErrorInstance(reference);
  // Taken after the selection, so the growth measured is the new message's and not the panel's
  // expansion.
  const int before = window_.panelRect(1).height();
  log_.A_AddErrorToInstance(reference, "Warning: one more");
  EXPECT_GT(window_.panelRect(1).height(), before);
}

TEST_F(ErrorDisplay, ClickingAPanelOrKeysUpAndDownSelect) {
  for (int i = 1; i <= 3; ++i) Insert("instance " + std::to_string(i), 2);
  log_.SelectPosition(1);
  // Read after the selection, because expanding panel 1 moves the panels under it.
  const QRect third = window_.panelRect(3);
  QTest::mouseClick(
      window_.viewport(), Qt::LeftButton, {},
      QPoint(third.right() - 5, third.top() + 5 - window_.verticalScrollBar()->value()));
  EXPECT_EQ(log_.prop_SelectedPosition(), 3);
  QTest::keyClick(&window_, Qt::Key_Up);
  EXPECT_EQ(log_.prop_SelectedPosition(), 2);
  QTest::keyClick(&window_, Qt::Key_Down);
  // From 2 the first press reaches 3; this one finds no further panel and must leave the selection
  // there.
  QTest::keyClick(&window_, Qt::Key_Down);
  EXPECT_EQ(log_.prop_SelectedPosition(), 3);
}

TEST_F(ErrorDisplay, SelectedPanelStandsJustBelowTheMiddleButTheListNeverMovesDown) {
  for (int i = 1; i <= 60; ++i) Insert("instance " + std::to_string(i), 2);
  const int middle = window_.viewport()->height() / 2;
  for (const int32_t position : {30, 60}) {
    log_.SelectPosition(position);
    const int top = window_.panelRect(position).top() - window_.verticalScrollBar()->value();
    EXPECT_GE(top, middle) << position;
    EXPECT_LE(top, middle + 10) << position;
  }
  log_.SelectPosition(2);
  // Panel 2 lies too near the start of the list: standing it at the middle would need a negative
  // scroll value.
  EXPECT_EQ(window_.verticalScrollBar()->value(), 0);
}

TEST_F(ErrorDisplay, TimeIsHiddenWhenItWouldOverlapTheTitle) {
  Insert("Short title");
  Insert("Warnings/Errors encountered while upgrading " + std::string(200, 'Q'));
  EXPECT_FALSE(window_.timeText(1).isEmpty());
  EXPECT_TRUE(window_.timeText(2).isEmpty());
}

TEST_F(ErrorDisplay, HugeMessagesAndControlCharactersStayInsideTheirPanel) {
  const int32_t reference = Insert("Title\twith\r\ncontrol\x01 characters");
  log_.A_AddErrorToInstance(reference, std::string(100000, 'x'));
  log_.A_AddErrorToInstance(reference, "Error: two\r\nlines");
  log_.A_SelectErrorInstance(reference);
  // Each control character becomes one space: the tab gives one, the \r\n pair two, and \x01 one
  // beside the space that follows it.
  EXPECT_EQ(window_.titleText(1), "Title with  control  characters");
  const QRect panel = window_.panelRect(1);
  EXPECT_LE(panel.right(), window_.viewport()->width());
  // 100,000 characters cannot fit on a few lines of the panel's width: the text wrapped.
  EXPECT_GT(panel.height(), 100 * window_.fontMetrics().height());
  // Grabbing paints the viewport, so the drawing code also runs over the huge text.
  EXPECT_FALSE(window_.viewport()->grab().isNull());
}

TEST_F(ErrorDisplay, ClosingOnlyHidesAndTheWindowKeepsFollowingTheLog) {
  // close() returns false because the window refuses the close event and hides itself instead.
  EXPECT_FALSE(window_.close());
  EXPECT_TRUE(window_.isHidden());
  Insert("while hidden");
  window_.Show();
  EXPECT_EQ(window_.titleText(1), "while hidden");
}

}  // namespace
}  // namespace qv::ui
