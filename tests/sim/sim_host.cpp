/*
 * Gathers what the port delivers in one input buffer, from which ask, waitFor and collect take
 * their part while they serve the virtual clock.
 */
#include "sim_host.h"

namespace qv::sim::test {

SimHost::SimHost(Instrument& instrument, LinkOptions options) : provider_(clock_, options) {
  provider_.attach(1, instrument);
  port_ = provider_.create(1);
  // The callback keeps this, so the host must stay at its address while the port is in use.
  port_->onReadyRead = [this] { input_ += port_->readAll(); };
}

bool SimHost::open(int32_t baud) {
  std::string error;
  port_->close();
  input_.clear();
  return port_->open({baud, 8, 1.0}, error);
}

std::optional<std::string> SimHost::ask(const std::string& command, uint32_t timeoutMs) {
  send(command);
  if (!clock_.serveFor(timeoutMs, [this] { return input_.find('\r') != std::string::npos; }))
    return std::nullopt;
  const size_t end = input_.find('\r');
  std::string line = input_.substr(0, end);
  // Bytes behind the line stay in the buffer, so a line left unread is returned as the answer to
  // the next ask.
  input_.erase(0, end + 1);
  return line;
}

bool SimHost::waitFor(const std::string& text, uint32_t timeoutMs) {
  if (!clock_.serveFor(timeoutMs, [&] { return input_.find(text) != std::string::npos; }))
    return false;
  input_.erase(0, input_.find(text) + text.size());
  return true;
}

std::string SimHost::collect(uint32_t ms) {
  clock_.serveFor(ms, nullptr);
  return std::exchange(input_, {});
}

}  // namespace qv::sim::test
