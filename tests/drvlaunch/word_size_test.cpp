#include <gtest/gtest.h>

#include "word_size.h"

namespace drvlaunch {
namespace {

TEST(WordSize, FromKernelMachineName) {
  struct Case {
    const char* machine;
    bool is64Bit;
  };
  const Case cases[] = {
      {"x86_64", true}, {"aarch64", true}, {"ppc64le", true}, {"riscv64", true},
      {"s390x", true},  {"i686", false},   {"i386", false},   {"armv7l", false},
      {"s390", false},  {"mips", false},   {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(Is64BitMachine(c.machine), c.is64Bit) << c.machine;
}

TEST(WordSize, FromWow64FolderProbe) {
  struct Case {
    Wow64Probe probe;
    bool is64Bit;
  };
  const Case cases[] = {
      {{false, 0, 0}, false},                        // no such call: an old 32-bit system
      {{true, 19, 0}, true},                         // the folder exists
      {{true, 0, kErrorCallNotImplemented}, false},  // a 32-bit system with a stub
      {{true, 0, 5}, true},                          // any other failure
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Is64BitFromWow64Probe(c.probe), c.is64Bit)
        << c.probe.callFound << " " << c.probe.result << " " << c.probe.lastError;
  }
}

}  // namespace
}  // namespace drvlaunch
