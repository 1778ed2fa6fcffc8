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

// A whole value: plain digits and every other form of number read alike, anything around the
// number but spaces refused, 32 bits the bound.
TEST(WholeInt32, ReadsOnlyAValueThatIsANumberAsAWhole) {
  constexpr auto kMax = std::numeric_limits<int32_t>::max();
  constexpr auto kMin = std::numeric_limits<int32_t>::min();
  struct Case {
    const char* text;
    std::optional<int32_t> value;
  } cases[] = {
      {"12", 12},
      {" 0001 ", 1},
      {"+7", 7},
      {"-0", 0},
      {"-123456789", -123456789},
      {"999999999", 999999999},
      {"2147483647", kMax},
      {"-2147483648", kMin},
      {"2147483648", std::nullopt},
      {"00000000000012", 12},
      {"2.5", 2},
      {"1e3", 1000},
      {"", std::nullopt},
      {"  ", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"12a", std::nullopt},
      {"1 2", std::nullopt},
      {"\t12", std::nullopt},
      {"+-1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(WholeInt32(c.text), c.value) << c.text;
}

TEST(Text, TrimsOnlySpacesAndComparesWithoutCase) {
  EXPECT_EQ(TrimSpaces("  a b  "), "a b");
  EXPECT_EQ(TrimSpaces("\ta\t"), "\ta\t");
  EXPECT_EQ(TrimSpaces("   "), "");
  EXPECT_TRUE(EqualsNoCase("Qv-3310", "QV-3310"));
  EXPECT_FALSE(EqualsNoCase("QV-331", "QV-3310"));
  EXPECT_EQ(FindNoCase("xxIdy", "ID"), 2u);
  EXPECT_EQ(TrimmedSpaces("  a b  "), "a b");
  EXPECT_EQ(BareName("a/b\\c.txt"), "c.txt");
  EXPECT_EQ(BareName("plain"), "plain");
  EXPECT_EQ(Split("a\r\nb\r\n", "\r\n"), (std::vector<std::string>{"a", "b", ""}));
}

// The case-blind order and hash stand in for comparing lower-case copies: the order must be
// the copies' order (bytes above 127 sort after ASCII) and names equal but for case hash alike.
TEST(Text, CaseBlindOrderAndHashAgreeWithLowerCaseCopies) {
  const std::vector<std::string> names = {"main.x", "MAIN.X", "Main.x2", "boot.x", "B",
                                          "_a",     "[z",     "\xe9.x",  "\xc9.x", ""};
  for (const std::string& a : names) {
    for (const std::string& b : names) {
      EXPECT_EQ(LessNoCase(a, b), ToLowerAscii(a) < ToLowerAscii(b)) << a << " < " << b;
      if (EqualsNoCase(a, b)) {
        EXPECT_EQ(HashNoCase(a), HashNoCase(b)) << a << " ~ " << b;
      }
    }
  }
}

}  // namespace
}  // namespace qv

#include <clocale>
#include <cstdlib>

#include "temp_dir.h"

namespace qv {
namespace {

// Qt sets the process locale from the environment; numbers in the system's files keep their
// decimal point whatever that locale writes.
TEST(LeadingNumber, IgnoresADecimalCommaLocale) {
  test::TempDir dir;
  const std::string make = "localedef -i de_DE -f UTF-8 " + dir.str() + "/de_DE.UTF-8 2>/dev/null";
  if (std::system(make.c_str()) != 0) GTEST_SKIP() << "localedef cannot build de_DE here";
  const char* oldPath = std::getenv("LOCPATH");
  const std::string savedPath = oldPath ? oldPath : "";
  const std::string savedLocale = std::setlocale(LC_NUMERIC, nullptr);
  ::setenv("LOCPATH", dir.str().c_str(), 1);
  const bool comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && std::strtod("1.5", nullptr) == 1;

  const double plain = LeadingNumber("1.5");
  const double exponent = LeadingNumber("2.5e1");

  std::setlocale(LC_NUMERIC, savedLocale.c_str());
  if (oldPath) {
    ::setenv("LOCPATH", savedPath.c_str(), 1);
  } else {
    ::unsetenv("LOCPATH");
  }
  if (!comma) GTEST_SKIP() << "the decimal comma locale did not take effect";
  EXPECT_EQ(plain, 1.5);
  EXPECT_EQ(exponent, 25);
}

TEST(LeadingNumber, BeyondADoubleClampsAndBelowItIsZero) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {{"1e400", std::numeric_limits<double>::max()},
               {"-1e400", std::numeric_limits<double>::lowest()},
               {"0.001e309", 1e306},
               {"1e-400", 0},
               {"0.0001e-320", 0},
               {"+5", 5},
               // Exponents beyond 64 bits, or whose sum with the digit count would overflow one.
               {"9e9223372036854775807", std::numeric_limits<double>::max()},
               {"-9e+9223372036854775807", std::numeric_limits<double>::lowest()},
               {"1e99999999999999999999", std::numeric_limits<double>::max()},
               {"1e-99999999999999999999", 0},
               {"-1e-9223372036854775808", 0},
               {"0.0000001e9223372036854775807", std::numeric_limits<double>::max()},
               {"123456e-9223372036854775807", 0},
               {"1e00000000000000000000000000003", 1000}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(LeadingNumber(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace qv
