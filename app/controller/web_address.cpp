/*
 * Checks the configured domain and the paths of a list, and joins the two into a URL. The domain
 * check, the plain HTTP check and the join recognise a scheme by the same constants, so the host
 * that was checked is the host that is addressed. WebUrl itself refuses nothing, so it has to come
 * after the checks.
 */
#include "web_address.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "text.h"

namespace qv {

namespace {

constexpr std::string_view kHttps = "https://";
constexpr std::string_view kHttp = "http://";

// ASCII ranges keep the locale out of the decision. "@" and "[" are not in the set, so a user part
// or a bracketed IPv6 address fails.
bool IsHostChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.';
}

bool IsPlainHttp(const std::string& domain) {
  return StartsWithNoCase(domain, kHttp);
}

// The domain without its scheme.
std::string_view Authority(const std::string& domain) {
  std::string_view rest(domain);
  if (StartsWithNoCase(rest, kHttps)) return rest.substr(kHttps.size());
  if (StartsWithNoCase(rest, kHttp)) return rest.substr(kHttp.size());
  return rest;
}

}  // namespace

bool IsSafeWebPath(const std::string& path) {
  // The size test comes first because path[1] is read next. A second slash would make what follows
  // it a host.
  if (path.size() < 2 || path[0] != '/' || path[1] == '/') return false;
  // What a URL's path and query may hold as it stands; "%" only as the start of an escape.
  static constexpr std::string_view kMarks = "-._~!$&'()*+,;=:@/?";
  for (size_t i = 0; i < path.size(); ++i) {
    const char c = path[i];
    if (c == '%') {
      // "/a%4" has size 4 and its "%" at 2, so 2 + 2 reaches the size and it fails before reading
      // past the end.
      if (i + 2 >= path.size() || !std::isxdigit(static_cast<unsigned char>(path[i + 1])) ||
          !std::isxdigit(static_cast<unsigned char>(path[i + 2]))) {
        return false;
      }
    } else if (!std::isalnum(static_cast<unsigned char>(c)) &&
               kMarks.find(c) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}

bool IsValidWebDomain(const std::string& domain) {
  const std::string_view rest = Authority(domain);
  const size_t slash = rest.find('/');
  const std::string_view authority = rest.substr(0, slash);
  const size_t colon = authority.find(':');
  const std::string_view host = authority.substr(0, colon);
  if (host.empty() || !std::all_of(host.begin(), host.end(), IsHostChar)) return false;
  if (colon != std::string::npos) {
    const std::string_view port = authority.substr(colon + 1);
    if (port.empty() || port.size() > 5 ||
        !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return false;
    }
  }
  // A path prefix follows the same rules as a listed path, so "host/qv" passes and "host/" does
  // not.
  return slash == std::string::npos || IsSafeWebPath(std::string(rest.substr(slash)));
}

std::string WebDomainProblem(const std::string& domain, bool allowPlainHttp) {
  if (!IsValidWebDomain(domain)) {
    return "The web update domain " + domain + " is not a valid host name";
  }
  if (IsPlainHttp(domain) && !allowPlainHttp) {
    return "Plain HTTP to " + domain +
           " is not allowed; AllowPlainHttp=True in settings.dat allows it";
  }
  return "";
}

std::string WebUrl(const std::string& domain, const std::string& path) {
  return std::string(IsPlainHttp(domain) ? kHttp : kHttps) + std::string(Authority(domain)) + path;
}

}  // namespace qv
