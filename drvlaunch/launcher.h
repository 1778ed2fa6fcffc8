// The driver installer launcher: runs the driver package installer that matches the
// system's word size with the launcher's own arguments and reports the outcome.
#pragma once

#include <span>

#include "launcher_text.h"
#include "platform.h"

namespace drvlaunch {

inline constexpr TextView kInstallerX86 = DL_TEXT("dpinstx86.exe");
inline constexpr TextView kInstallerX64 = DL_TEXT("dpinstx64.exe");

// Never fails as far as the caller is concerned: the program always ends with exit code 0.
void RunLauncher(Platform& platform, std::span<const Char* const> args);

}  // namespace drvlaunch
