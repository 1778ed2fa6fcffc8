#include "web_address.h"

#include <algorithm>

namespace qv {

namespace {

bool IsHostChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.';
}

}  // namespace

bool IsSafeWebPath(const std::string& path) {
  if (path.size() < 2 || path[0] != '/' || path[1] == '/') return false;
  return std::all_of(path.begin(), path.end(),
                     [](char c) { return c > ' ' && c < 0x7F && c != '\\' && c != '#'; });
}

bool IsValidWebDomain(const std::string& domain) {
  const size_t slash = domain.find('/');
  const std::string authority = domain.substr(0, slash);
  const size_t colon = authority.find(':');
  const std::string host = authority.substr(0, colon);
  if (host.empty() || !std::all_of(host.begin(), host.end(), IsHostChar)) return false;
  if (colon != std::string::npos) {
    const std::string port = authority.substr(colon + 1);
    if (port.empty() || port.size() > 5 ||
        !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return false;
    }
  }
  return slash == std::string::npos || IsSafeWebPath(domain.substr(slash));
}

std::string WebUrl(const std::string& domain, const std::string& path) {
  return "https://" + domain + path;
}

}  // namespace qv
