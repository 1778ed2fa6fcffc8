// How long the automation server stays: while a client that called it is still on the bus, while
// a call runs, and until an idle period has passed since the last call. One-shot clients (gdbus,
// busctl, a shell script) leave the bus after each call, so the idle period is what carries the
// devices found by one call over to the next. Times are milliseconds of a monotonic clock.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace qv {

inline constexpr int64_t kDefaultIdleExitSeconds = 300;

class ServerLifetime {
 public:
  // idleMs 0: the idle period never ends the service. The idle period runs from nowMs until the
  // first call.
  ServerLifetime(int64_t idleMs, int64_t nowMs);

  void CallBegins(const std::string& caller);
  void CallEnds(int64_t nowMs);
  void ClientLeft(const std::string& caller);
  bool IsCaller(const std::string& name) const { return callers_.count(name) > 0; }
  bool HasCallers() const { return !callers_.empty(); }

  // How long the service must still stay at nowMs: nothing while a caller is connected, a call
  // runs or there is no idle period; 0 when it may end now.
  std::optional<int64_t> RemainingMs(int64_t nowMs) const;

 private:
  int64_t idleMs_;
  int64_t lastCallMs_;
  int calls_ = 0;
  std::set<std::string> callers_;
};

// Takes "--idle-exit SECONDS" out of args: seconds is the idle period (0 = never), the default
// when the option is not given. False, with the reason in error, for a missing or bad value.
bool TakeIdleExitOption(std::vector<std::string>& args, int64_t& seconds, std::string& error);

}  // namespace qv
