// Web addresses of the update check: the configured domain is always the host, a path from
// versions.txt only ever the path.
#pragma once

#include <string>

namespace qv {

// A host name or address, an optional ":" port, an optional path prefix: nothing that could
// name another host or carry a user part.
bool IsValidWebDomain(const std::string& domain);
// A path that begins with one "/" and holds only visible characters other than "\" and "#".
bool IsSafeWebPath(const std::string& path);
// "https://" + domain + path (both checked by the caller).
std::string WebUrl(const std::string& domain, const std::string& path);

}  // namespace qv
