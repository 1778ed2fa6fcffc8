// setup.dat: any file through the reader the database uses; a description read without a fault
// is written and read back, and must come back the same.
#include "setup_dat.h"
#include "check.h"
#include "scratch.h"

using namespace qv;
using qv::fuzz::Require;

namespace {

// Indexes run from 0 to one past the reported count, so a count of 2 asks for 0, 1, 2 and 3. The
// answers are dropped: the calls only have to return.
void QueryEverything(const clsSetupDat1& setup) {
  int32_t type = 0, image = 0, size = 0, number = 0;
  std::string id, idName, display, title, name;
  setup.AGetDeviceSectionInfo(type, id, idName, image, display);
  for (int32_t i = 0; i <= setup.propNumSetupFiles() + 1; ++i) setup.AGetSetupFileInfo(i, size);
  for (int32_t i = 0; i <= setup.prop_NumAppFiles() + 1; ++i) {
    setup.AGetAppFileInfo(i, number, title, name);
  }
  for (int32_t i = 0; i <= setup.prop_NumScripts() + 1; ++i) setup.prop_ScriptFileName(i);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Scratch& scratch = fuzz::Scratch::Get();
  scratch.Reset();
  const std::string path = scratch.Write("setup.dat", fuzz::AsText(data, size));

  std::string error;
  const auto handle = clsSetupDat().AReadFile(path, error);
  // Null when the reader gave no handle or a description of another class; neither has anything to
  // query.
  const auto* setup = dynamic_cast<const clsSetupDat1*>(handle.get());
  if (!setup) return 0;
  QueryEverything(*setup);
  // The getters above also run on a description read with an error, but the round trip needs one
  // read without.
  if (!error.empty()) return 0;

  const std::string copy = scratch.path() + "/copy.dat";
  Require(setup->AWriteFile(copy, error), "a description read can be written");
  clsSetupDat1 again;
  Require(again.A_ReadFile(copy, error), "a written description reads without a fault");
  // Compared as formatted text, so a difference counts only if FormatText shows it.
  Require(again.FormatText() == setup->FormatText(), "a written description reads back the same");
  return 0;
}
