// The four QvDsp1 routines the flash file system uses, bound by name from the shared library the
// first time they are needed, as the program binds the library everywhere.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "qvdsp1.h"

namespace qv {

// Pointers of the types the library's header declares; only the header is used, never linked.
struct QvDsp1Routines {
  decltype(&::cStringByte) cStringByte;
  decltype(&::cByteWord) cByteWord;
  decltype(&::bAND32) bAND32;
  decltype(&::bOR32) bOR32;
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
  // The workers of a parallel update may bind for the first time at once.
  std::mutex binding_;
  void* handle_ = nullptr;
  QvDsp1Routines routines_{};
};

}  // namespace qv
