/*
 * Checks virtual time, the timers built on it and the real clock. A VirtualClock moves its time
 * forward without waiting, so exact times can be expected. Scheduled events run while the clock is
 * served, not while it sleeps. The SystemClock test waits for real and so checks only a lower
 * bound.
 */
#include <gtest/gtest.h>

#include <vector>

#include "clock.h"
#include "timing.h"

namespace qv {
namespace {

TEST(VirtualClock, ServeRunsDueEventsInOrderAndStopsWhenDone) {
  VirtualClock clock;
  std::vector<int> order;
  clock.schedule(30, [&] { order.push_back(3); });
  clock.schedule(10, [&] { order.push_back(1); });
  clock.schedule(10, [&] { order.push_back(2); });
  EXPECT_TRUE(clock.serveFor(1000, [&] { return order.size() == 2; }));
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  // Time stops at 10, where the condition came true, not at the deadline. The next call uses up
  // its 5 ms and ends at 15, as the third event is due at 30.
  EXPECT_EQ(clock.nowMs(), 10u);
  EXPECT_FALSE(clock.serveFor(5, [&] { return order.size() == 3; }));
  EXPECT_EQ(clock.nowMs(), 15u);
  EXPECT_TRUE(clock.serveFor(100, [&] { return order.size() == 3; }));
  EXPECT_EQ(clock.nowMs(), 30u);
}

TEST(VirtualClock, SleepDelaysEventsUntilTheNextServe) {
  VirtualClock clock;
  bool ran = false;
  clock.schedule(5, [&] { ran = true; });
  clock.sleepMs(50);
  EXPECT_FALSE(ran);
  // Serving for 0 ms still runs what is overdue, here an event due at 5 when the time is 50.
  EXPECT_TRUE(clock.serveFor(0, [&] { return ran; }));
  EXPECT_EQ(clock.nowMs(), 50u);
}

TEST(VirtualClock, CancelledEventNeverRuns) {
  VirtualClock clock;
  bool ran = false;
  auto id = clock.schedule(5, [&] { ran = true; });
  clock.cancel(id);
  clock.serveFor(10, nullptr);
  EXPECT_FALSE(ran);
}

TEST(Timing, ElapsedToleratesOneWrapOfTheTickCounter) {
  VirtualClock clock(0xFFFFFFF0u);
  double mark = 0;
  A_StartTimer(clock, mark);
  EXPECT_EQ(mark, 4294967280.0);
  // 0xFFFFFFF0 + 0x20 wraps round to 0x10, below the mark, yet the elapsed time must still be 32.
  clock.sleepMs(0x20);
  EXPECT_LT(clock.nowMs(), 0x20u);
  EXPECT_EQ(A_ElapsedMs(clock, mark), 0x20);
}

TEST(Timing, DelayServesNothingWhileDelayYieldingServes) {
  VirtualClock clock;
  int runs = 0;
  clock.schedule(10, [&] { ++runs; });
  A_Delay(clock, 100);
  EXPECT_EQ(runs, 0);
  EXPECT_GT(clock.nowMs(), 100u);
  clock.schedule(10, [&] { ++runs; });
  // Runs the first event too, overdue since 10, hence 2 runs.
  A_DelayYielding(clock, 100);
  EXPECT_EQ(runs, 2);
}

TEST(SystemClock, ServeForReturnsOnDeadlineWithoutPump) {
  SystemClock clock;
  const uint32_t start = clock.nowMs();
  EXPECT_FALSE(clock.serveFor(20, [] { return false; }));
  EXPECT_GE(clock.nowMs() - start, 20u);
  EXPECT_TRUE(clock.serveFor(1000, [] { return true; }));
}

}  // namespace
}  // namespace qv
