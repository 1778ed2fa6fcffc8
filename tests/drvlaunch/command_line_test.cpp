/*
 * Checks the text and the buffer capacity that BuildCommandLine yields for an installer name and a
 * list of arguments. Arguments are expected unquoted, even with blanks inside, and an empty one
 * still adds its separating space.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_line.h"
#include "launcher.h"

namespace drvlaunch {
namespace {

TEST(BuildCommandLine, NameThenArgumentsJoinedBySingleSpaces) {
  struct Case {
    std::vector<const char*> args;
    const char* expected;
    std::size_t capacity;  // name + terminator, + 1 with arguments, + each argument + 1
  };
  // For /q and /sw the capacity is 14 + 1 + 3 + 4 = 22, one more than the 20 characters and
  // terminator need.
  const Case cases[] = {
      {{}, "dpinstx64.exe", 14},
      {{"/q", "/sw"}, "dpinstx64.exe /q /sw", 22},
      {{"/path", "C:\\Program Files\\drivers"},
       "dpinstx64.exe /path C:\\Program Files\\drivers",
       14 + 1 + 6 + 25},
      {{"/q", ""}, "dpinstx64.exe /q ", 14 + 1 + 3 + 1},
  };
  for (const Case& c : cases) {
    const CommandLine line = BuildCommandLine(kInstallerX64, c.args);
    // Stops here on null, since the next line reads the text.
    ASSERT_NE(line.text, nullptr);
    EXPECT_EQ(std::string(line.text.get()), c.expected);
    EXPECT_EQ(line.capacity, c.capacity) << c.expected;
  }
}

TEST(BuildCommandLine, LongArgumentsAreNotCut) {
  // The lengths lie beyond the signed and the unsigned 16-bit range, so a length kept in 16 bits
  // would show.
  const std::string long1(40000, 'a');
  const std::string long2(70000, 'b');
  const std::vector<const char*> args = {long1.c_str(), long2.c_str()};
  const CommandLine line = BuildCommandLine(kInstallerX86, args);
  ASSERT_NE(line.text, nullptr);
  EXPECT_EQ(std::string(line.text.get()), "dpinstx86.exe " + long1 + " " + long2);
}

}  // namespace
}  // namespace drvlaunch
