#include <gtest/gtest.h>

#include <limits>

#include "number.h"
#include "text.h"

namespace qv {
namespace {

TEST(LeadingNumber, ReadsTheNumberAValueBeginsWith) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"", 0},        {"abc", 0},   {"  42", 42},   {"12abc", 12}, {"-3.5x", -3.5},
      {"+7", 7},      {"1.5", 1.5}, {".5", 0.5},    {"1e3", 1000}, {"1e", 1},
      {"2E+2x", 200}, {"- 3", 0},   {"3.02", 3.02}, {"0", 0},      {"\t9", 9},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(LeadingNumber(c.text), c.value) << c.text;
}

TEST(LeadingNumber, RoundsHalfToEvenAndBoundsTo32Bits) {
  EXPECT_EQ(RoundToInt32(2.5), 2);
  EXPECT_EQ(RoundToInt32(3.5), 4);
  EXPECT_EQ(RoundToInt32(-2.5), -2);
  EXPECT_EQ(RoundToInt32(3e9), std::nullopt);
  EXPECT_EQ(ClampToInt32(3e9), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(ClampToInt32(-3e9), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(LeadingInt32("99999999999"), std::numeric_limits<int32_t>::max());
  // Beyond a double's range the value is still clamped, never read as 0.
  EXPECT_EQ(LeadingInt32("1e999"), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(LeadingInt32("-1e999x"), std::numeric_limits<int32_t>::min());
  EXPECT_NE(LeadingNumber("1e999"), 0.0);
}

TEST(Text, TrimsOnlySpacesAndComparesWithoutCase) {
  EXPECT_EQ(TrimSpaces("  a b  "), "a b");
  EXPECT_EQ(TrimSpaces("\ta\t"), "\ta\t");
  EXPECT_EQ(TrimSpaces("   "), "");
  EXPECT_TRUE(EqualsNoCase("Qv-3310", "QV-3310"));
  EXPECT_FALSE(EqualsNoCase("QV-331", "QV-3310"));
  EXPECT_EQ(FindNoCase("xxIdy", "ID"), 2u);
  EXPECT_EQ(BareName("a/b\\c.txt"), "c.txt");
  EXPECT_EQ(BareName("plain"), "plain");
  EXPECT_EQ(Split("a\r\nb\r\n", "\r\n"), (std::vector<std::string>{"a", "b", ""}));
}

}  // namespace
}  // namespace qv
