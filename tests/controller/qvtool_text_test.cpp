// qvtool's text output of what instruments say: a unit's texts cannot drive the terminal.
#include <gtest/gtest.h>

#include "sim_bed.h"

namespace qv::test {
namespace {

TEST(QvtoolText, ControlCharactersOfAUnitAreShownEscaped) {
  SimBed bed;
  SimUnit unit = SimBed::Unit(1, 1);
  unit.serial = "SN11\x1b[2J01";  // would clear the screen
  ASSERT_TRUE(bed.Start({unit}));
  const auto result = bed.Run(QVTOOL_PATH, {"search", "--ports", "COM1"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.out.find("  SN11\\x1B[2J01  "), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find('\x1b'), std::string::npos) << result.out;
}

}  // namespace
}  // namespace qv::test
