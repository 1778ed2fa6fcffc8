// The four QvDsp1 routines the flash file system uses, bound by name from the shared library the
// first time they are needed, as the program binds the library everywhere.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

struct QvDsp1Routines {
  // bytes[start + k] = value of the digit pair text[1 + 2k], text[2 + 2k]; text[0] is skipped.
  void (*cStringByte)(const char* text, uint8_t* bytes, int32_t start, int32_t count);
  // The little-endian 32-bit word at bytes[pos].
  int32_t (*cByteWord)(const uint8_t* bytes, int32_t pos);
  int32_t (*bAND32)(int32_t a, int32_t b);
  int32_t (*bOR32)(int32_t a, int32_t b);
};

class QvDsp1Binding {
 public:
  static constexpr const char* kLibraryName = "libqvdsp1.so";

  explicit QvDsp1Binding(std::string libraryName = kLibraryName);
  ~QvDsp1Binding();
  QvDsp1Binding(const QvDsp1Binding&) = delete;
  QvDsp1Binding& operator=(const QvDsp1Binding&) = delete;

  // Loads the library (the executable's folder first, then the loader's search path) and binds
  // the four routines on the first call; afterwards returns the bound set. On failure returns
  // null with the reason in errMsg, and the next call tries again.
  const QvDsp1Routines* Bind(std::string& errMsg);

  // The binding the program shares.
  static QvDsp1Binding& Default();

 private:
  std::string libraryName_;
  void* handle_ = nullptr;
  QvDsp1Routines routines_{};
};

}  // namespace qv
