// File images and directory records as a unit's flash holds them: any bytes parse within bounds,
// and an image built from parsed items is as long as ImageSize says and settles after one pass.
#include "check.h"
#include "flash_directory.h"
#include "flash_items.h"

using namespace qv;
using qv::fuzz::Require;

namespace {

// Binds the routines on first use and keeps a copy; a failed bind stops the run with the binder's
// message.
const QvDsp1Routines& Dsp() {
  static const QvDsp1Routines routines = [] {
    std::string error;
    const QvDsp1Routines* bound = QvDsp1Binding::Default().Bind(error);
    Require(bound != nullptr, error);
    return *bound;
  }();
  return routines;
}

bool SameItems(const std::vector<FlashItem>& a, const std::vector<FlashItem>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].id != b[i].id || a[i].type != b[i].type || a[i].length != b[i].length ||
        a[i].data != b[i].data) {
      return false;
    }
  }
  return true;
}

void FileImage(const std::vector<uint8_t>& bytes) {
  const ParsedImage parsed = ParseFileImage(bytes, Dsp());
  // A negative announced count is raised to zero before the cast, which would otherwise turn -1
  // into a huge bound that no item list could exceed.
  Require(parsed.items.size() <= static_cast<size_t>(std::max(parsed.count, 0)),
          "no more items than the image announces");
  std::vector<uint8_t> image;
  // Items that cannot be put into an image end the check here; a refusal is not a broken property.
  if (!BuildFileImage(parsed.items, image)) return;
  Require(static_cast<int64_t>(image.size()) == ImageSize(parsed.items),
          "an image is as long as ImageSize says");
  const ParsedImage again = ParseFileImage(image, Dsp());
  Require(again.count == static_cast<int32_t>(parsed.items.size()), "the count is the items'");
  std::vector<uint8_t> settled;
  Require(BuildFileImage(again.items, settled), "a rebuilt image builds again");
  // The input itself is not compared, since its first rebuild may differ from it. From that
  // rebuild on, parsing and building must change neither bytes nor items.
  Require(settled == image, "an image settles after one pass");
  Require(SameItems(ParseFileImage(settled, Dsp()).items, again.items), "items settle");
}

void Directory(const std::vector<uint8_t>& bytes) {
  // Each entry takes 16 bytes, so 100 bytes give 6 entries with 4 bytes over, and 2048 bytes or
  // more give the full 128.
  const auto count = static_cast<int32_t>(std::min<size_t>(bytes.size() / 16, 128));
  const std::vector<DirEntry> entries = ParseDirectoryEntries(bytes, count, Dsp());
  DirectoryFreeBytes(entries);
  // The last size lies beyond 32 bits; narrowed to 32 bits it would become 0 and look like an
  // empty file.
  const int64_t sizes[] = {0, 1, 4096, int64_t{1} << 40};
  // An empty directory still gets one round, with skip 0.
  for (size_t skip = 0; skip <= entries.size(); skip += 7) {
    for (const int64_t size : sizes) {
      const int32_t page = FirstFitPage(entries, skip, size);
      Require(page == -1 || (page >= 72 && page < 512), "a free page lies in the file area");
    }
  }
  const std::vector<DirEntry> again =
      ParseDirectoryEntries(BuildDirectoryRecord(entries), count, Dsp());
  for (int32_t i = 0; i < count; ++i) {
    Require(again[i].id == entries[i].id && again[i].address == entries[i].address &&
                again[i].length == entries[i].length,
            "a directory record reads back the same");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const std::vector<uint8_t> bytes(data, data + size);
  FileImage(bytes);
  Directory(bytes);
  return 0;
}
