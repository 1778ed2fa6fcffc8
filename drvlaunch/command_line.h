// The installer's command line: its name, then the launcher's own arguments joined by spaces.
#pragma once

#include <cstddef>
#include <memory>
#include <span>

#include "launcher_text.h"

namespace drvlaunch {

struct CommandLine {
  std::unique_ptr<Char[]> text;  // null when the buffer could not be allocated
  std::size_t capacity = 0;      // in characters, terminator included
};

CommandLine BuildCommandLine(TextView installer, std::span<const Char* const> args);

}  // namespace drvlaunch
