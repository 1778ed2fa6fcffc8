/*
 * Works out how long the service may stay from the running calls, the callers still connected and
 * the time of the last call, and reads the idle period from the command line. It has no clock of
 * its own: the times are passed in.
 */
#include "server_lifetime.h"

#include <algorithm>
#include <charconv>

namespace qv {

namespace {

constexpr const char* kIdleExitOption = "--idle-exit";
// A period beyond any real session (over a century) is refused as a mistyped number.
constexpr int64_t kIdleExitMaxSeconds = int64_t{1} << 32;

}  // namespace

ServerLifetime::ServerLifetime(int64_t idleMs, int64_t nowMs)
    : idleMs_(idleMs), lastCallMs_(nowMs) {}

void ServerLifetime::CallBegins(const std::string& caller) {
  ++calls_;
  if (!caller.empty()) callers_.insert(caller);
}

void ServerLifetime::CallEnds(int64_t nowMs) {
  if (calls_ > 0) --calls_;
  lastCallMs_ = nowMs;
}

void ServerLifetime::ClientLeft(const std::string& caller) {
  callers_.erase(caller);
}

// With a period of 300000 and the last call at 50000, the result at 110000 is 240000, and from
// 350000 on it is 0.
std::optional<int64_t> ServerLifetime::RemainingMs(int64_t nowMs) const {
  if (calls_ > 0 || !callers_.empty() || idleMs_ == 0) return std::nullopt;
  return std::max<int64_t>(0, lastCallMs_ + idleMs_ - nowMs);
}

bool TakeIdleExitOption(std::vector<std::string>& args, int64_t& seconds, std::string& error) {
  seconds = kDefaultIdleExitSeconds;
  const auto option = std::find(args.begin(), args.end(), kIdleExitOption);
  if (option == args.end()) return true;
  const std::string value = option + 1 == args.end() ? "" : *(option + 1);
  // The value was copied first, because erasing invalidates option. A last argument has no value
  // to remove with it.
  args.erase(option, option + (option + 1 == args.end() ? 1 : 2));
  int64_t parsed = -1;
  const char* end = value.data() + value.size();
  const auto [stop, failure] = std::from_chars(value.data(), end, parsed);
  // Trailing text is refused too: "60s" parses as 60 but stops before the end.
  if (value.empty() || failure != std::errc() || stop != end || parsed < 0 ||
      parsed > kIdleExitMaxSeconds) {
    error = std::string(kIdleExitOption) + " takes a number of seconds (0 = never), not \"" +
            value + "\"";
    return false;
  }
  seconds = parsed;
  return true;
}

}  // namespace qv
