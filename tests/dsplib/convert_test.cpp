// Hexadecimal text, byte packing, C31 conversion and bit operations of libqvdsp1.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "qvdsp1.h"

namespace {

// Fill value for output buffers: a byte outside the range a call may write must still hold 0xEE
// afterwards. None of the cases below expects 0xEE as a written byte, so a leftover fill cannot
// pass for a result.
constexpr uint8_t kUntouched = 0xEE;

TEST(HexText, ByteFromTwoDigits) {
  struct Case {
    const char* text;
    int32_t pos;
    int expected;
  };
  // The position is the index of the second digit: "xFF" at 2 reads characters 1 and 2. A
  // character that is not a digit or an upper-case A to F counts as zero without spoiling its
  // neighbour, so "G1" gives 0x01, and lower-case letters count as zero too ("a0" gives 0x00).
  const Case cases[] = {
      {"7F", 1, 0x7F}, {"G1", 1, 0x01},  {"a0", 1, 0x00}, {"0f", 1, 0x00},
      {"AF", 1, 0xAF}, {"xFF", 2, 0xFF}, {"09", 1, 0x09}, {"  ", 1, 0x00},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cHexByte(c.text, c.pos), c.expected) << c.text << " at " << c.pos;
  }
}

TEST(HexText, StringToBytesSkipsStatusCharacterAndTouchesOnlyItsRange) {
  struct Case {
    std::string response;
    int32_t start;
    int32_t count;
    std::vector<uint8_t> expected;
  };
  // The start applies to the destination only; the digits begin at character 1 of the text
  // whatever it is. With "S0A1BFFx", start 2 and count 3, the pairs 0A, 1B and FF land in bytes 2
  // to 4. A count of zero or below writes nothing.
  const Case cases[] = {
      {"S0A1BFFx", 2, 3, {kUntouched, kUntouched, 0x0A, 0x1B, 0xFF, kUntouched}},
      {"S0a1BFFx", 2, 3, {kUntouched, kUntouched, 0x00, 0x1B, 0xFF, kUntouched}},
      {"70001x", 0, 2, {0x00, 0x01, kUntouched, kUntouched, kUntouched, kUntouched}},
      {"SFFx", 1, 0, std::vector<uint8_t>(6, kUntouched)},
      {"SFFx", 1, -4, std::vector<uint8_t>(6, kUntouched)},
  };
  for (const Case& c : cases) {
    // Exactly the digits and the status character: the trailing character is never read, so a
    // sanitizer build catches any read past the last digit.
    std::vector<char> text(c.response.begin(), c.response.end() - 1);
    std::vector<uint8_t> bytes(6, kUntouched);
    cStringByte(text.data(), bytes.data(), c.start, c.count);
    EXPECT_EQ(bytes, c.expected) << c.response;
  }
}

TEST(HexText, BytesToUpperCaseDigitsWithoutTerminator) {
  const uint8_t bytes[] = {0x00, 0xAB, 0x5F, 0xFF, 0x10};
  // Five bytes make ten digits, so the last two '#' show that no terminator is written after them.
  std::string text(12, '#');
  cByteString(bytes, 5, text.data());
  EXPECT_EQ(text, "00AB5FFF10##");
  cByteString(bytes, 0, text.data());
  EXPECT_EQ(text, "00AB5FFF10##");
}

TEST(HexText, BytesToTextAndBackRoundTrip) {
  std::vector<uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
  // The leading "S" fills the status character that cStringByte skips, which is why the digits are
  // written from offset 1.
  std::string text = "S" + std::string(512, '#') + "x";
  cByteString(all.data(), 256, text.data() + 1);
  std::vector<uint8_t> back(256);
  cStringByte(text.data(), back.data(), 0, 256);
  EXPECT_EQ(back, all);
}

TEST(EscapedText, MapsExactlyFourCharactersBothWays) {
  // The expected mapping, spelled out separately from the library: tab to 30, line feed to 29,
  // carriage return to 28 and the double quote to 31. Any other byte must pass through unchanged,
  // including bytes 28 to 31 themselves.
  const auto escaped = [](int c) {
    switch (c) {
      case 9:
        return 30;
      case 10:
        return 29;
      case 13:
        return 28;
      case 34:
        return 31;
      default:
        return c;
    }
  };
  std::string text(256, '\0');
  for (int i = 0; i < 256; ++i) text[i] = static_cast<char>(i);
  std::string x = text;
  cStringXform(x.data(), 256);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(static_cast<uint8_t>(x[i]), escaped(i)) << "byte " << i;
  }

  // The round trip works because this text holds none of the bytes 28 to 31. The forward mapping
  // leaves those alone, so afterwards a 30 that was already there looks the same as an escaped
  // tab.
  std::string plain = "say \"hi\"\tthen\r\nbye";
  std::string copy = plain;
  cStringXform(copy.data(), static_cast<int32_t>(copy.size()));
  EXPECT_EQ(copy.find_first_of("\t\r\n\""), std::string::npos);
  cStringReform(copy.data(), static_cast<int32_t>(copy.size()));
  EXPECT_EQ(copy, plain);

  // The length bounds the work, not the string's end: with 2 of 3 tabs converted (0x1e is 30), the
  // third stays a tab.
  std::string partial = "\t\t\t";
  cStringXform(partial.data(), 2);
  EXPECT_EQ(partial, std::string("\x1e\x1e\t"));
}

TEST(CopyData, CopiesExactlyLenBytes) {
  const uint8_t source[] = {1, 2, 3, 4};
  uint8_t destination[] = {9, 9, 9, 9};
  CopyData(source, destination, 3);
  EXPECT_EQ(std::vector<uint8_t>(destination, destination + 4), (std::vector<uint8_t>{1, 2, 3, 9}));
  CopyData(source, destination, 0);
  EXPECT_EQ(destination[3], 9);
}

TEST(Packing, ReadsIntegersInBothByteOrders) {
  struct Case {
    std::vector<uint8_t> bytes;
    int32_t pos;
    int32_t littleEndian;
    int32_t bigEndian;
  };
  // cByteWord takes the lowest byte first, GetLong the highest. In the last case position 1 skips
  // 0xAA and leaves 12 00 03 00, read as 0x00030012 or 0x12000300; the position is a byte offset
  // and need not be a multiple of four.
  const Case cases[] = {
      {{0x01, 0x02, 0x03, 0x04}, 0, 0x04030201, 0x01020304},
      {{0xFF, 0xFF, 0xFF, 0xFF}, 0, -1, -1},
      {{0x00, 0x00, 0x00, 0x80}, 0, INT32_MIN, 128},
      {{0x80, 0x00, 0x00, 0x00}, 0, 128, INT32_MIN},
      {{0xAA, 0x12, 0x00, 0x03, 0x00}, 1, 0x00030012, 0x12000300},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cByteWord(c.bytes.data(), c.pos), c.littleEndian);
    EXPECT_EQ(GetLong(c.bytes.data(), c.pos), c.bigEndian);
  }
}

TEST(Packing, ShortsAreSixteenBitTwosComplement) {
  struct Case {
    uint8_t high, low;
    int16_t value;
  };
  const Case cases[] = {{0xFF, 0xFE, -2}, {0x7F, 0xFF, 32767}, {0x80, 0x00, -32768}, {0, 1, 1}};
  for (const Case& c : cases) {
    const uint8_t bytes[] = {0x55, c.high, c.low};
    EXPECT_EQ(GetShort(bytes, 1), c.value);
    uint8_t written[] = {kUntouched, kUntouched, kUntouched, kUntouched};
    // The value goes back to the same offset, high byte first: -2 becomes FF FE in bytes 1 and 2,
    // with bytes 0 and 3 as guards on either side.
    PutShort(c.value, written, 1);
    EXPECT_EQ(written[1], c.high);
    EXPECT_EQ(written[2], c.low);
    EXPECT_EQ(written[0], kUntouched);
    EXPECT_EQ(written[3], kUntouched);
  }
}

TEST(Packing, PutWritesBigEndianAtPositionOnly) {
  uint8_t bytes[6];
  // Refilling before each Put keeps bytes left by the previous one from satisfying the next check.
  const auto fresh = [&] { std::fill(std::begin(bytes), std::end(bytes), kUntouched); };
  const auto middle = [&] { return std::vector<uint8_t>(bytes + 1, bytes + 5); };

  fresh();
  PutLong(INT32_MIN + 0x010203, bytes, 1);
  EXPECT_EQ(middle(), (std::vector<uint8_t>{0x80, 0x01, 0x02, 0x03}));
  fresh();
  PutFloat(1.0f, bytes, 1);
  EXPECT_EQ(middle(), (std::vector<uint8_t>{0x3F, 0x80, 0x00, 0x00}));
  fresh();
  // -1.5 is (-2 + 0.5) * 2^0, so the exponent byte is 0 and the next byte carries the sign bit and
  // the top fraction bit: 0xC0.
  PutC31(-1.5f, bytes, 1);
  EXPECT_EQ(middle(), (std::vector<uint8_t>{0x00, 0xC0, 0x00, 0x00}));
  EXPECT_EQ(bytes[0], kUntouched);
  EXPECT_EQ(bytes[5], kUntouched);
}

TEST(Packing, GetFloatKeepsEveryBitAndGetC31Converts) {
  const uint8_t nan[] = {0x7F, 0xC0, 0x00, 0x01};
  // Compared as bits because a NaN never equals itself; the set lowest bit shows that the payload
  // survives as well.
  EXPECT_EQ(std::bit_cast<uint32_t>(GetFloat(nan, 0)), 0x7FC00001u);
  const uint8_t one[] = {0x00, 0x3F, 0x80, 0x00, 0x00};
  EXPECT_EQ(GetFloat(one, 1), 1.0f);
  const uint8_t c31[] = {0x00, 0xC0, 0x00, 0x00};
  EXPECT_EQ(GetC31(c31, 0), -1.5f);
}

// Works on unsigned words so that expected values with the top bit set can be written as plain
// hexadecimal literals.
uint32_t ToC31(float v) {
  return static_cast<uint32_t>(cIeeeToC31(v));
}
// Returns the bits rather than the float, so that +0 and -0 count as different results.
uint32_t FromC31Bits(uint32_t w) {
  return std::bit_cast<uint32_t>(cC31ToIeee(static_cast<int32_t>(w)));
}

TEST(C31, KnownValuesConvertBothWays) {
  struct Case {
    float value;
    uint32_t word;
  };
  // A word holds an 8-bit signed exponent, then the sign, then 23 fraction bits. A negative
  // mantissa is -2 + f, so negative powers of two take an exponent one lower than their positive
  // twins: -1.0 is -2 * 2^-1, hence 0xFF800000, while 1.0 is 0x00000000.
  const Case cases[] = {
      {1.0f, 0x00000000}, {-1.0f, 0xFF800000}, {0.5f, 0xFF000000},    {-0.5f, 0xFE800000},
      {1.5f, 0x00400000}, {-1.5f, 0x00C00000}, {2.0f, 0x01000000},    {-2.0f, 0x00800000},
      {3.0f, 0x01400000}, {-3.0f, 0x01C00000}, {FLT_MAX, 0x7F7FFFFF}, {-FLT_MIN, 0x81800000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToC31(c.value), c.word) << c.value;
    EXPECT_EQ(static_cast<uint32_t>(ConvIEEEtoC31(c.value)), c.word) << c.value;
    EXPECT_EQ(cC31ToIeee(static_cast<int32_t>(c.word)), c.value) << std::hex << c.word;
    EXPECT_EQ(ConvC31toIEEE(static_cast<int32_t>(c.word)), c.value) << std::hex << c.word;
  }
}

TEST(C31, SpecialIeeeValues) {
  struct Case {
    uint32_t ieee;
    uint32_t word;
  };
  // Both zeros become the word with exponent -128. The denormal case does not keep its value:
  // 0x00000001 is 2^-149, but word 0x81000001 means (1 + 2^-23) * 2^-127.
  const Case cases[] = {
      {0x00000000, 0x80000000},  // +0
      {0x80000000, 0x80000000},  // -0
      {0x7F800000, 0x7F7FFFFF},  // +infinity saturates
      {0xFF800000, 0x7F800000},  // -infinity saturates
      {0x7FC00000, 0x7F7FFFFF},  // NaN with the low 19 fraction bits clear
      {0xFFC00000, 0x7F800000}, {0x7F800001, 0x80000000},  // NaN with a low fraction bit: zero
      {0xFF87FFFF, 0x80000000}, {0x00000001, 0x81000001},  // denormals take an implicit leading 1
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToC31(std::bit_cast<float>(c.ieee)), c.word) << std::hex << c.ieee;
  }
}

TEST(C31, SpecialWords) {
  struct Case {
    uint32_t word;
    uint32_t ieee;
  };
  // Exponent -128 reads as +0 whatever the sign and fraction bits say, and the comparison of bits
  // rules out -0.
  const Case cases[] = {
      {0x80000000, 0x00000000}, {0x80FFFFFF, 0x00000000},
      {0x80800000, 0x00000000}, {0x7F800000, 0xFF800000},  // -2^128: negative infinity
      {0x7F7FFFFF, 0x7F7FFFFF},                            // largest finite single
      {0x81000001, 0x00000001},                            // e = -127 reads as an IEEE denormal
  };
  for (const Case& c : cases) EXPECT_EQ(FromC31Bits(c.word), c.ieee) << std::hex << c.word;
}

// The value of a C31 word straight from the format's definition.
double C31Value(uint32_t w) {
  // The cast to a signed byte recovers negative exponents: 0xFF becomes -1.
  const int e = static_cast<int8_t>(w >> 24);
  if (e == -128) return 0.0;
  const double f = (w & 0x007FFFFF) / 8388608.0;
  // For 0x01C00000, e is 1 and f is 0.5, giving (-2 + 0.5) * 2 = -3. A double holds the 24
  // significant bits and this exponent range exactly, so callers may compare with equality.
  return std::ldexp((w & 0x00800000) ? -2.0 + f : 1.0 + f, e);
}

TEST(C31, EveryNormalSingleRoundTripsExactly) {
  std::mt19937 gen(20240601);
  // Biased exponents 1 to 254 leave out zeros and denormals (0) as well as infinities and NaNs
  // (255), which do not round-trip.
  std::uniform_int_distribution<uint32_t> exponent(1, 254);
  std::uniform_int_distribution<uint32_t> fraction(0, 0x7FFFFF);
  std::uniform_int_distribution<uint32_t> sign(0, 1);
  for (int i = 0; i < 1000000; ++i) {
    const uint32_t bits = (sign(gen) << 31) | (exponent(gen) << 23) | fraction(gen);
    const float value = std::bit_cast<float>(bits);
    const uint32_t word = ToC31(value);
    // ASSERT stops at the first mismatch instead of reporting up to a million of them. Checking
    // the word's value as well as the round trip catches two conversions that are wrong in ways
    // that cancel out.
    ASSERT_EQ(C31Value(word), static_cast<double>(value)) << std::hex << bits;
    ASSERT_EQ(FromC31Bits(word), bits) << std::hex << bits;
  }
}

TEST(C31, EveryWordInSingleRangeRoundTripsExactly) {
  std::mt19937 gen(7);
  // The exponent stays within -126 to 126: at -127 positive words map to IEEE denormals, and at
  // 127 the word for -2^128 exceeds the range of a single.
  std::uniform_int_distribution<int> exponent(-126, 126);
  std::uniform_int_distribution<uint32_t> rest(0, 0xFFFFFF);
  for (int i = 0; i < 1000000; ++i) {
    const uint32_t word =
        (static_cast<uint32_t>(static_cast<uint8_t>(exponent(gen))) << 24) | rest(gen);
    const float value = cC31ToIeee(static_cast<int32_t>(word));
    ASSERT_EQ(static_cast<double>(value), C31Value(word)) << std::hex << word;
    ASSERT_EQ(ToC31(value), word) << std::hex << word;
  }
}

TEST(BitOperations, BoundaryValues) {
  struct Case {
    const char* name;
    int32_t result;
    int32_t expected;
  };
  // Shift counts are taken modulo 32, so 33 acts as 1, 32 as 0 and -1 as 31. Right shifts copy the
  // sign bit, which turns INT32_MIN shifted by 31 into -1.
  const Case cases[] = {
      {"AND type mask", bAND32(static_cast<int32_t>(0xFFFF0000), 0x00030012), 0x00030000},
      {"AND number mask", bAND32(0x0000FFFF, 0x00030012), 0x00000012},
      {"OR halves", bOR32(0x00030000, 0x00000012), 0x00030012},
      {"AND sign", bAND32(INT32_MIN, -1), INT32_MIN},
      {"OR sign", bOR32(INT32_MIN, INT32_MAX), -1},
      {"XOR", bXOR32(-1, 0x0F0F0F0F), static_cast<int32_t>(0xF0F0F0F0)},
      {"NOT 0", bNOT32(0), -1},
      {"NOT min", bNOT32(INT32_MIN), INT32_MAX},
      {"SR keeps sign", bSR32(-8, 1), -4},
      {"SR by 33 is by 1", bSR32(1, 33), 0},
      {"SR min by 31", bSR32(INT32_MIN, 31), -1},
      {"SR by 32 is by 0", bSR32(-5, 32), -5},
      {"SR by -1 is by 31", bSR32(INT32_MAX, -1), 0},
      {"SL to sign", bSL32(1, 31), INT32_MIN},
      {"SL by 32 is by 0", bSL32(3, 32), 3},
      {"SL drops high bits", bSL32(-1, 4), -16},
      {"SL by 35 is by 3", bSL32(1, 35), 8},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.name;
}

TEST(LibraryEntry, AcceptsEveryReason) {
  // Reasons 0 to 3 are the process and thread attach and detach notifications of Windows. A zero
  // return on process attach would make loading the library fail.
  for (uint32_t reason = 0; reason < 4; ++reason) EXPECT_EQ(DllMain(nullptr, reason, nullptr), 1);
}

}  // namespace
