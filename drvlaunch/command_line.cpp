/*
 * Builds the command line in two passes over the arguments: the first adds up the space needed,
 * the second appends each piece to the single buffer.
 */
#include "command_line.h"

#include <algorithm>
#include <new>

namespace drvlaunch {
namespace {

// Appends as much of text as fits and keeps the buffer terminated.
void AppendBounded(CommandLine& line, std::size_t& used, TextView text) {
  // One character is held back for the terminator; used never passes capacity - 1, so the
  // subtraction cannot wrap.
  const std::size_t room = line.capacity - 1 - used;
  const std::size_t count = std::min(text.size(), room);
  std::copy_n(text.data(), count, line.text.get() + used);
  used += count;
  line.text[used] = Char{};
}

}  // namespace

CommandLine BuildCommandLine(TextView installer, std::span<const Char* const> args) {
  CommandLine line;
  line.capacity = installer.size() + 1;
  if (!args.empty()) {
    line.capacity += 1;
    // "dpinstx64.exe" with "/S" gives 14 + 1 + 3 = 18, of which the text and its terminator fill
    // 17.
    for (const Char* arg : args) line.capacity += TextView(arg).size() + 1;
  }
  line.text.reset(new (std::nothrow) Char[line.capacity]);
  if (!line.text) return line;

  std::size_t used = 0;
  line.text[0] = Char{};
  AppendBounded(line, used, installer);
  for (std::size_t i = 0; i < args.size(); ++i) {
    AppendBounded(line, used, DL_TEXT(" "));
    AppendBounded(line, used, args[i]);
  }
  return line;
}

}  // namespace drvlaunch
