// Extended Tektronix hexadecimal records, as the bootloader receives a boot application.
#pragma once

#include <cstdint>
#include <string>

namespace qv::sim {

enum TekHexType { kTekHexData = 6, kTekHexSymbol = 3, kTekHexTermination = 8 };

struct TekHexRecord {
  int type = 0;
  uint64_t address = 0;  // data: load address; termination: start address
  std::string data;      // data records: the bytes
};

// Checks the length and checksum and decodes one record ("%" + length + type + checksum + ...).
bool DecodeTekHex(const std::string& line, TekHexRecord& record, std::string& error);
// A data or termination record with an 8-digit address.
std::string EncodeTekHex(int type, uint32_t address, const std::string& data);

}  // namespace qv::sim
