// The emulator's flash: its description text read, described and read again; files that fit are
// built into a flash and read back; and any bytes from the directory on are dumped safely.
#include "check.h"
#include "flash_image.h"

using namespace qv;
using qv::fuzz::Require;

namespace {

void Description(const std::string& text) {
  std::vector<sim::FlashFile> files;
  std::string error;
  if (!sim::ParseFlashDescription(text, files, error)) return;
  std::vector<sim::FlashFile> again;
  Require(sim::ParseFlashDescription(sim::DescribeFiles(files), again, error),
          "a description reads without a fault");
  Require(again == files, "a description reads back the same");

  std::string flash;
  if (!sim::BuildFlash(files, flash, error)) return;
  Require(flash.size() == sim::kFlashSize, "a built flash has the flash's size");
  std::vector<sim::FlashFile> stored;
  Require(sim::ReadFlashFiles(flash, stored, error), "a built flash reads");
  Require(stored.size() == files.size(), "a built flash holds every file");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::AsText(data, size);
  Description(text);

  std::string flash = sim::ErasedFlash();
  const std::string part = text.substr(0, sim::kFlashSize - sim::kDirectoryAddress);
  flash.replace(sim::kDirectoryAddress, part.size(), part);
  sim::DescribeFlash(flash);
  return 0;
}
