/*
 * Turns a device's permission bits and owning group into advice for a user who cannot open it.
 * WarnDeviceAccess prints what DeviceAccessHint returns and remembers the paths already reported
 * in a set shared by the whole process.
 */
#include "device_access.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>

namespace qv {

std::string DeviceAccessHint(const std::string& devicePath) {
  std::error_code ec;
  std::string device = std::filesystem::canonical(devicePath, ec).string();
  if (ec) device = devicePath;
  if (::access(device.c_str(), R_OK | W_OK) == 0) return {};
  const passwd* pw = ::getpwuid(::getuid());
  const std::string user = pw && pw->pw_name ? pw->pw_name : "$USER";
  struct stat st {};
  constexpr mode_t kGroupReadWrite = S_IRGRP | S_IWGRP;
  // Group 0 is left out so that nobody is told to join it. Both group bits are needed: mode 0660
  // qualifies, 0640 does not.
  if (::stat(device.c_str(), &st) == 0 && st.st_gid != 0 &&
      (st.st_mode & kGroupReadWrite) == kGroupReadWrite) {
    const group* gr = ::getgrgid(st.st_gid);
    const std::string name = gr && gr->gr_name ? gr->gr_name : std::to_string(st.st_gid);
    return device + " may be opened by the members of the group " + name +
           ": join it (sudo usermod -aG " + name + " " + user + ") and log in again";
  }
  return device + " may not be opened by " + user +
         ": ask the administrator for read and write access to it";
}

void WarnDeviceAccess(const std::string& devicePath) {
  static std::mutex lock;
  static std::set<std::string> warned;
  const std::scoped_lock guard(lock);
  const std::string hint = DeviceAccessHint(devicePath);
  // The empty hint is tested first, so a device that is accessible now is not recorded and can
  // still be reported later.
  if (hint.empty() || !warned.insert(devicePath).second) return;
  std::fprintf(stderr, "Permission denied: %s\n", hint.c_str());
}

}  // namespace qv
