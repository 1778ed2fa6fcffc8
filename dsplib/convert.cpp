// Data conversion: hexadecimal text, byte packing, C31 floating point, bit operations.
#include <bit>
#include <cstdint>

#include "qvdsp1.h"

namespace {

// Lower-case letters are deliberately not digits: the instruments only send upper case.
uint8_t HexValue(char c) {
  // An invalid character can't be told from '0' by the caller: "1G" reads as 0x10.
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
  return 0;
}

// Building the word from single bytes makes the result independent of the host's byte order and of
// alignment. Widening before the shift keeps a high first byte out of the sign bit of int.
uint32_t ReadBigEndian32(const uint8_t* bytes) {
  return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
         uint32_t{bytes[3]};
}

void WriteBigEndian32(uint32_t value, uint8_t* bytes) {
  bytes[0] = static_cast<uint8_t>(value >> 24);
  bytes[1] = static_cast<uint8_t>(value >> 16);
  bytes[2] = static_cast<uint8_t>(value >> 8);
  bytes[3] = static_cast<uint8_t>(value);
}

// The C31 word holds a two's complement exponent in the top byte, the sign in bit 23 and the
// fraction below. A negative mantissa is two's complement too, so it can't be copied across as the
// IEEE fraction is.
uint32_t IeeeToC31(float value) {
  const uint32_t x = std::bit_cast<uint32_t>(value);
  const uint32_t biasedExponent = (x >> 23) & 0xFF;
  const uint32_t fraction = x & 0x007FFFFF;
  // Exponent byte 0x80 means zero in C31; the mask sends -0.0 here too, so its sign is lost.
  if ((x & 0x7FFFFFFF) == 0) return 0x80000000;
  if (biasedExponent == 255) {
    if ((x & 0x0007FFFF) != 0) return 0x80000000;
    // Infinities saturate to the most negative or the largest positive word.
    return (x & 0x80000000) ? 0x7F800000 : 0x7F7FFFFF;
  }
  // Shifting out the sign puts the exponent in the top byte, and flipping its top bit turns bias
  // 127 into two's complement, one too low. For 1.0, 127 becomes 0xFF, and the added 1 below gives
  // word 0.
  const uint32_t exponentByte = ((x << 1) ^ 0x80000000) & 0xFF000000;
  if ((x & 0x80000000) == 0) return ((exponentByte + 0x01000000) & 0xFF000000) + fraction;
  const uint32_t negated = (0u - fraction) & 0x00FFFFFF;
  uint32_t word = exponentByte + 0x00800000 + (negated & 0x007FFFFF);
  // A nonzero fraction needs the exponent raised by one. So -1.5 gives 0x00C00000, which is (-2 +
  // 0.5) * 2^0, while -1.0 stays at 0xFF800000, which is -2 * 2^-1.
  if (negated & 0x00800000) word += 0x01000000;
  return word;
}

float C31ToIeee(uint32_t w) {
  if ((w >> 24) == 0x80) return 0.0f;
  const uint32_t exponent = (((w ^ 0x80000000) & 0xFF000000) - 0x01000000) >> 1;
  // The negated 24-bit mantissa is added, not ORed, so that for a zero fraction its bit 23 carries
  // into the exponent: 0xFF800000 gives 0x3F000000 + 0x00800000, hence -1.0.
  const uint32_t pattern = (w & 0x00800000) == 0
                               ? exponent + (w & 0x007FFFFF)
                               : (exponent + ((0u - w) & 0x00FFFFFF)) | 0x80000000;
  return std::bit_cast<float>(pattern);
}

void Transliterate(char* text, int32_t len, const char (&from)[4], const char (&to)[4]) {
  for (int32_t i = 0; i < len; ++i) {
    for (int j = 0; j < 4; ++j) {
      if (text[i] == from[j]) {
        text[i] = to[j];
        break;
      }
    }
  }
}

// Control characters that stand in for TAB, LF, CR and the double quote in escaped text.
constexpr char kPlain[4] = {'\t', '\n', '\r', '"'};
// Entries pair with kPlain by index. Text that already holds codes 28 to 31 doesn't survive a
// round trip, since cStringReform turns those into plain characters as well.
constexpr char kEscaped[4] = {30, 29, 28, 31};

}  // namespace

extern "C" {

// On Windows, a zero result at process attach would make the loader reject the library.
QVDSP_API int32_t QVDSP_CALL DllMain(void*, uint32_t, void*) {
  return 1;
}

// The position counts from 1 and names the high digit: pos 1 of "3F" gives 3 * 16 + 15 = 63.
QVDSP_API uint8_t QVDSP_CALL cHexByte(const char* text, int32_t pos) {
  return static_cast<uint8_t>(HexValue(text[pos - 1]) * 16 + HexValue(text[pos]));
}

// Pairs start at text[1], and text[0] is never read, whereas cByteString writes from text[0].
QVDSP_API void QVDSP_CALL cStringByte(const char* text, uint8_t* bytes, int32_t start,
                                      int32_t count) {
  for (int32_t k = 0; k < count; ++k) {
    bytes[start + k] =
        static_cast<uint8_t>(HexValue(text[1 + 2 * k]) * 16 + HexValue(text[2 + 2 * k]));
  }
}

// Writes exactly 2 * count characters and no terminating zero.
QVDSP_API void QVDSP_CALL cByteString(const uint8_t* bytes, int32_t count, char* text) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  for (int32_t k = 0; k < count; ++k) {
    text[2 * k] = kDigits[bytes[k] >> 4];
    text[2 * k + 1] = kDigits[bytes[k] & 0x0F];
  }
}

QVDSP_API void QVDSP_CALL cStringXform(char* text, int32_t len) {
  Transliterate(text, len, kPlain, kEscaped);
}

QVDSP_API void QVDSP_CALL cStringReform(char* text, int32_t len) {
  Transliterate(text, len, kEscaped, kPlain);
}

// Copies upwards byte by byte, so a destination one byte after the source repeats the first byte
// throughout.
QVDSP_API void QVDSP_CALL CopyData(const uint8_t* source, uint8_t* destination, int32_t len) {
  for (int32_t i = 0; i < len; ++i) destination[i] = source[i];
}

QVDSP_API int32_t QVDSP_CALL cByteWord(const uint8_t* bytes, int32_t pos) {
  const uint8_t* b = bytes + pos;
  return static_cast<int32_t>(uint32_t{b[0]} | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16) |
                              (uint32_t{b[3]} << 24));
}

QVDSP_API int32_t QVDSP_CALL GetLong(const uint8_t* bytes, int32_t pos) {
  return static_cast<int32_t>(ReadBigEndian32(bytes + pos));
}

// The cast restores the sign: bytes FF FE give -2.
QVDSP_API int16_t QVDSP_CALL GetShort(const uint8_t* bytes, int32_t pos) {
  return static_cast<int16_t>((uint32_t{bytes[pos]} << 8) | bytes[pos + 1]);
}

QVDSP_API float QVDSP_CALL GetFloat(const uint8_t* bytes, int32_t pos) {
  return std::bit_cast<float>(ReadBigEndian32(bytes + pos));
}

QVDSP_API float QVDSP_CALL GetC31(const uint8_t* bytes, int32_t pos) {
  return C31ToIeee(ReadBigEndian32(bytes + pos));
}

QVDSP_API void QVDSP_CALL PutLong(int32_t value, uint8_t* bytes, int32_t pos) {
  WriteBigEndian32(static_cast<uint32_t>(value), bytes + pos);
}

QVDSP_API void QVDSP_CALL PutShort(int16_t value, uint8_t* bytes, int32_t pos) {
  bytes[pos] = static_cast<uint8_t>(value >> 8);
  bytes[pos + 1] = static_cast<uint8_t>(value);
}

QVDSP_API void QVDSP_CALL PutFloat(float value, uint8_t* bytes, int32_t pos) {
  WriteBigEndian32(std::bit_cast<uint32_t>(value), bytes + pos);
}

QVDSP_API void QVDSP_CALL PutC31(float value, uint8_t* bytes, int32_t pos) {
  WriteBigEndian32(IeeeToC31(value), bytes + pos);
}

QVDSP_API int32_t QVDSP_CALL cIeeeToC31(float value) {
  return static_cast<int32_t>(IeeeToC31(value));
}

// Same conversion as cIeeeToC31 under a second exported name.
QVDSP_API int32_t QVDSP_CALL ConvIEEEtoC31(float value) {
  return static_cast<int32_t>(IeeeToC31(value));
}

QVDSP_API float QVDSP_CALL cC31ToIeee(int32_t word) {
  return C31ToIeee(static_cast<uint32_t>(word));
}

QVDSP_API float QVDSP_CALL ConvC31toIEEE(int32_t word) {
  return C31ToIeee(static_cast<uint32_t>(word));
}

QVDSP_API int32_t QVDSP_CALL bAND32(int32_t a, int32_t b) {
  return a & b;
}
QVDSP_API int32_t QVDSP_CALL bOR32(int32_t a, int32_t b) {
  return a | b;
}
QVDSP_API int32_t QVDSP_CALL bXOR32(int32_t a, int32_t b) {
  return a ^ b;
}
QVDSP_API int32_t QVDSP_CALL bNOT32(int32_t a) {
  return ~a;
}

QVDSP_API int32_t QVDSP_CALL bSR32(int32_t a, int32_t n) {
  return a >> (n & 31);
}

// Shifting as unsigned lets bits pass through the sign position; a count of 32 leaves the value
// unchanged and -1 shifts by 31.
QVDSP_API int32_t QVDSP_CALL bSL32(int32_t a, int32_t n) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) << (n & 31));
}

}  // extern "C"
