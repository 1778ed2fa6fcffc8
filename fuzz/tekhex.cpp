// Extended Tektronix hexadecimal: the program digits the updater takes from an object file, and
// the records the emulated bootloader decodes, each decoded record encoding back to itself.
#include "tekhex.h"
#include "app_object_file.h"
#include "check.h"
#include "text.h"

using namespace qv;
using qv::fuzz::Require;

namespace {

void DecodeRecords(const std::string& text) {
  for (std::string line : Split(text, "\n")) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    sim::TekHexRecord record;
    std::string error;
    if (!sim::DecodeTekHex(line, record, error) || record.type == sim::kTekHexSymbol) continue;
    // Longer data or addresses do not fit the encoder's one length byte and eight digits.
    if (record.address > UINT32_MAX || record.data.size() > 120) continue;
    const std::string encoded =
        sim::EncodeTekHex(record.type, static_cast<uint32_t>(record.address), record.data);
    sim::TekHexRecord again;
    Require(sim::DecodeTekHex(encoded, again, error), "an encoded record decodes");
    Require(
        again.type == record.type && again.address == record.address && again.data == record.data,
        "a record encodes back to itself");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::AsText(data, size);
  ExtractProgramDigits(text);
  DecodeRecords(text);
  return 0;
}
