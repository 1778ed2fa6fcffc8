// Web addresses of the update check: the configured domain is always the host, a path from
// versions.txt only ever the path. The domain may begin with "https://" or "http://"; without
// either it is reached over HTTPS, and plain HTTP only when the user allowed it.
#pragma once

#include <string>

namespace qv {

// An optional "https://" or "http://", a host name or address, an optional ":" port, an optional
// path prefix: nothing that could name another host or carry a user part.
bool IsValidWebDomain(const std::string& domain);
// Why the check may not reach the domain ("" when it may): not a valid domain, or plain HTTP
// that the settings do not allow.
std::string WebDomainProblem(const std::string& domain, bool allowPlainHttp);
// A path (and query) that begins with one "/" and holds only what a URL takes there unescaped:
// letters, digits, "-._~!$&'()*+,;=:@/?" and "%" with two hex digits.
bool IsSafeWebPath(const std::string& path);
// The domain's scheme ("https://" when it names none) + the domain + path (both checked by the
// caller).
std::string WebUrl(const std::string& domain, const std::string& path);

}  // namespace qv
