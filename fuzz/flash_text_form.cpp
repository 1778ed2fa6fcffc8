// The text form of flash files (".apf"): the pure reader with a format-and-read-again round trip,
// and the flash object's disk side, where a file loaded compares equal to itself and to the copy
// the object writes.
#include "flash_text_form.h"
#include "check.h"
#include "flash_layout.h"
#include "qvxxxx_flash2.h"
#include "scratch.h"

using namespace qv;
using qv::fuzz::Require;

namespace {

bool SameItems(const std::vector<TextFormItem>& a, const std::vector<TextFormItem>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const bool liveA = a[i].status != flash::kDeleted, liveB = b[i].status != flash::kDeleted;
    if (a[i].id != b[i].id || liveA != liveB || a[i].type != b[i].type || a[i].data != b[i].data) {
      return false;
    }
  }
  return true;
}

void RoundTrip(const TextFormFile& file) {
  std::vector<FlashItem> items;
  for (const TextFormItem& t : file.items) {
    items.push_back(
        {t.status != flash::kDeleted, t.id, t.type, t.data, ItemLengthFor(t.type, t.data, 0)});
  }
  // What a save sends to the unit; type-1 data is read as a number there.
  std::vector<uint8_t> image;
  if (BuildFileImage(items, image)) {
    Require(static_cast<int64_t>(image.size()) == ImageSize(items), "an image is as long as told");
  }
  TextFormFile again;
  std::string description;
  Require(ParseTextForm(FormatTextForm(file.id, items), again, description),
          "a formatted file reads without a fault");
  Require(again.id == file.id && SameItems(again.items, file.items),
          "a formatted file reads back the same");
}

void DiskSide(const std::string& path) {
  cls_QVxxxxFlash2 flash;
  std::string error, difference;
  int32_t type = 0, number = 0;
  if (!flash.LoadFileFromDisk(path, error, type, number)) return;
  Require(flash.CompareFile(path, difference), "a loaded file equals its source");
  // An item of another type keeps the length of the item it replaced, which the text form does
  // not hold: only files of the five types come back from a copy exactly.
  for (int32_t i = 0;; ++i) {
    int32_t id = 0, length = 0, itemType = 0, status = 0;
    std::string itemData;
    if (!flash.GetFileItem(i, id, length, itemType, itemData, status, error)) break;
    if (itemType < 1 || itemType > 5) return;
  }
  const std::string copy = fuzz::Scratch::Get().path() + "/copy.apf";
  Require(flash.CopyFileToDisk(copy, error), "a loaded file can be written");
  cls_QVxxxxFlash2 again;
  Require(again.LoadFileFromDisk(copy, error, type, number), "a written file loads");
  Require(again.CompareFile(path, difference), "a written file equals the source");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::AsText(data, size);
  TextFormFile file;
  std::string description;
  if (ParseTextForm(text, file, description)) RoundTrip(file);

  fuzz::Scratch& scratch = fuzz::Scratch::Get();
  scratch.Reset();
  DiskSide(scratch.Write("file.apf", text));
  return 0;
}
