/* Loads the library by its name, as the update utility does, and calls exports through the
 * addresses found by name. Also the one place that sees the library freshly loaded. */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "qvdsp1.h"

static int failures = 0;

static void expect(int ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "FAILED: %s\n", what);
    ++failures;
  }
}

static void* bind(void* library, const char* name) {
  void* address = dlsym(library, name);
  if (address == NULL) {
    fprintf(stderr, "FAILED: no export %s\n", name);
    ++failures;
  }
  return address;
}

/* POSIX guarantees that a data address from dlsym can hold a function's address. */
#define BIND(pointer, name)                        \
  do {                                             \
    void* address = bind(library, name);           \
    memcpy(&(pointer), &address, sizeof(pointer)); \
  } while (0)

int main(void) {
  void* library = dlopen("libqvdsp1.so", RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) {
    fprintf(stderr, "FAILED: %s\n", dlerror());
    return 1;
  }
  __typeof__(&cStringByte) stringByte;
  __typeof__(&cByteWord) byteWord;
  __typeof__(&bAND32) and32;
  __typeof__(&bOR32) or32;
  __typeof__(&SR_Convert_Perform) perform;
  __typeof__(&FFT_Mag) fftMag;
  BIND(stringByte, "cStringByte");
  BIND(byteWord, "cByteWord");
  BIND(and32, "bAND32");
  BIND(or32, "bOR32");
  BIND(perform, "SR_Convert_Perform");
  BIND(fftMag, "FFT_Mag");
  if (failures != 0) return 1;

  uint8_t bytes[8];
  memset(bytes, 0xEE, sizeof bytes);
  stringByte("S12345678x", bytes, 2, 4);
  expect(bytes[1] == 0xEE && bytes[2] == 0x12 && bytes[5] == 0x78 && bytes[6] == 0xEE,
         "cStringByte writes its range");
  expect(byteWord(bytes, 2) == 0x78563412, "cByteWord reads little-endian");
  const int32_t id = 0x00030012;
  const int32_t type = and32(id, (int32_t)0xFFFF0000);
  const int32_t number = and32(id, 0x0000FFFF);
  expect(type == 0x00030000 && number == 0x12, "bAND32 splits an identifier");
  expect(or32(type, number) == id, "bOR32 joins it again");

  /* Before any set-up the interpolation table is all zeros. */
  double input[16];
  double output[40];
  for (int i = 0; i < 16; ++i) input[i] = 1.0 + i;
  int32_t count = -1;
  expect(perform(8000.0, 16, input, 16000.0, &count, output) == -1 && count == 32,
         "SR_Convert_Perform before set-up succeeds");
  int zeros = 1;
  for (int i = 0; i < count && i < 40; ++i) zeros = zeros && output[i] == 0.0;
  expect(zeros, "SR_Convert_Perform before set-up gives zeros");

  double data[4] = {1, 1, 1, 1};
  expect(fftMag(2, data) == 1 && data[0] == 1 && data[1] == 0, "FFT_Mag of a constant");

  dlclose(library);
  if (failures == 0) puts("all exports bound and answered");
  return failures == 0 ? 0 : 1;
}
