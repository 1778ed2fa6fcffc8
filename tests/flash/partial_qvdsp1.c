/* A QvDsp1 library that lacks bOR32, to show how the flash file system reports it. */
#include <stdint.h>

__attribute__((visibility("default"))) void cStringByte(const char* text, uint8_t* bytes,
                                                        int32_t start, int32_t count) {
  (void)text, (void)bytes, (void)start, (void)count;
}
__attribute__((visibility("default"))) int32_t cByteWord(const uint8_t* bytes, int32_t pos) {
  (void)bytes, (void)pos;
  return 0;
}
__attribute__((visibility("default"))) int32_t bAND32(int32_t a, int32_t b) {
  return a & b;
}
