// When the automation server may end: its callers, its calls and its idle period, on a clock of
// plain numbers; and the option that sets the idle period.
#include "server_lifetime.h"

#include <gtest/gtest.h>

#include <sstream>

namespace qv {
namespace {

constexpr int64_t kIdleMs = 1000;

// Each case replays its steps on a fresh lifetime whose clock starts at 0, then asks once how long
// remains, so nothing sleeps.
TEST(ServerLifetime, StaysForItsCallersItsCallsAndTheIdlePeriod) {
  struct Case {
    const char* name;
    // Zero turns the idle end off.
    int64_t idleMs;
    // Steps: "begin NAME" (a call by NAME), "end AT" (the call ends at AT ms), "left NAME".
    std::vector<std::string> steps;
    int64_t at;
    // No value means idleness can't end the server at that moment: a caller remains, a call is
    // running or there is no idle period. Zero means it may end now.
    std::optional<int64_t> remaining;
  };
  // A departure carries no time, so the period counts from the last call's end. With both callers
  // left, that end is 20, and 20 + 1000 - 520 leaves 500. An overdue period gives 0, not a
  // negative number.
  const std::vector<Case> cases{
      {"never called: the idle period from the start", kIdleMs, {}, 400, 600},
      {"never called, period over", kIdleMs, {}, 1000, 0},
      {"one-shot caller gone: idle from its call's end",
       kIdleMs,
       {"begin :1.5", "end 200", "left :1.5"},
       700,
       500},
      {"a caller still on the bus", kIdleMs, {"begin :1.5", "end 200"}, 99999, std::nullopt},
      {"a call running after its caller left",
       kIdleMs,
       {"begin :1.5", "left :1.5"},
       99999,
       std::nullopt},
      {"one of two callers left",
       kIdleMs,
       {"begin :1.5", "end 10", "begin :1.6", "end 20", "left :1.5"},
       99999,
       std::nullopt},
      {"both callers left",
       kIdleMs,
       {"begin :1.5", "end 10", "begin :1.6", "end 20", "left :1.6", "left :1.5"},
       520,
       500},
      {"the last caller leaves after the period: at once",
       kIdleMs,
       {"begin :1.5", "end 10", "left :1.5"},
       5000,
       0},
      {"a second call restarts the period",
       kIdleMs,
       {"begin :1.5", "end 100", "left :1.5", "begin :1.7", "end 900", "left :1.7"},
       1000,
       900},
      {"no idle period: only ShutDown or the bus ends it",
       0,
       {"begin :1.5", "end 1", "left :1.5"},
       99999,
       std::nullopt},
  };
  for (const Case& c : cases) {
    ServerLifetime lifetime(c.idleMs, 0);
    for (const std::string& step : c.steps) {
      // "left :1.5" splits into the verb and a bus name; for "end" the second word is the time in
      // ms.
      std::istringstream words(step);
      std::string what, value;
      words >> what >> value;
      if (what == "begin") lifetime.CallBegins(value);
      if (what == "end") lifetime.CallEnds(std::stoll(value));
      if (what == "left") lifetime.ClientLeft(value);
    }
    EXPECT_EQ(lifetime.RemainingMs(c.at), c.remaining) << c.name;
  }
}

// On success the option and its value are removed from the arguments wherever they stand, and the
// others keep their order.
TEST(ServerLifetime, IdleExitOption) {
  struct Case {
    std::vector<std::string> args;
    bool ok;
    int64_t seconds;
    std::vector<std::string> left;  // the arguments left for the rest of the start
  };
  // The first row has no option and gets the default. Zero is accepted, while a negative number, a
  // trailing unit, an empty text, a number too big for int64_t and a missing value are refused.
  const std::vector<Case> cases{
      {{"-ATEMODE"}, true, kDefaultIdleExitSeconds, {"-ATEMODE"}},
      {{"--idle-exit", "5", "-ATEMODE"}, true, 5, {"-ATEMODE"}},
      {{"-ATEMODE", "--idle-exit", "0"}, true, 0, {"-ATEMODE"}},
      {{"--idle-exit", "-1"}, false, 0, {}},
      {{"--idle-exit", "5s"}, false, 0, {}},
      {{"--idle-exit", ""}, false, 0, {}},
      {{"--idle-exit", "99999999999999999999"}, false, 0, {}},
      {{"--idle-exit"}, false, 0, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    // Starts at a value that the rows for 0 and 5 don't expect, so they pass only if the call
    // writes the result.
    int64_t seconds = -1;
    std::string error;
    // Labels failures with the second argument, often the option's value; rows with a single
    // argument fall back to the first.
    const std::string shown = c.args.size() > 1 ? c.args[1] : c.args[0];
    EXPECT_EQ(TakeIdleExitOption(args, seconds, error), c.ok) << shown;
    if (c.ok) {
      EXPECT_EQ(seconds, c.seconds) << shown;
      EXPECT_EQ(args, c.left) << shown;
    } else {
      // For refused input only the message is checked, so the seconds and left fields of those
      // rows are not used.
      EXPECT_NE(error.find("--idle-exit takes a number of seconds"), std::string::npos) << error;
    }
  }
}

}  // namespace
}  // namespace qv
