/*
 * Wraps the D2XX calls in plain functions that report failure through return values and, in most
 * cases, an error text. Each call reaches the layer through Layer(), so a null layer fails at the
 * same place as any other call, inside the caller's try block. Opening yields the handle that the
 * read, write, purge, queue and close functions then need. Nothing is stored between calls; the
 * caller keeps both the layer and the handle.
 */
#include "mod_ftdi.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "text.h"

namespace qv {
namespace {

// Throws rather than returning an error so that a null layer takes the same catch path as a call
// that fails. Use it inside the try block.
FtdiApi& Layer(FtdiApi* api) {
  if (!api) throw FtdiLayerMissing();
  return *api;
}

std::string Num(int64_t n) {
  return std::to_string(n);
}

// The text before the first control character (the library's terminating zero and whatever
// follows it), without surrounding blanks.
std::string CleanListText(const std::array<char, 256>& buffer) {
  auto end = std::find_if(buffer.begin(), buffer.end(),
                          [](char c) { return static_cast<unsigned char>(c) <= 26; });
  return TrimSpaces(std::string(buffer.begin(), end));
}

// Reads one text of one device. False means the call failed; a call that succeeds but writes
// nothing gives true and an empty text, which the caller has to test.
bool ListText(FtdiApi& api, uint32_t index, uint32_t what, std::string& text) {
  std::array<char, 256> buffer{};
  try {
    // For a lookup by index the library takes the number itself in the pointer argument, not the
    // address of a variable.
    const FT_STATUS status = api.FT_ListDevices(reinterpret_cast<void*>(uintptr_t{index}),
                                                buffer.data(), FT_LIST_BY_INDEX | what);
    if (status != FT_OK) return false;
  } catch (const FtdiCallError&) {
    return false;
  }
  text = CleanListText(buffer);
  return true;
}

}  // namespace

std::vector<FtdiDeviceEntry> A_FTDI_ListDevices(FtdiApi* api, std::string& errText) {
  // Starts with the empty element 0, so the first device found lands at position 1 and every early
  // return still hands back a valid list.
  std::vector<FtdiDeviceEntry> list(1);
  errText.clear();
  uint32_t count = 0;
  try {
    const FT_STATUS status = Layer(api).FT_ListDevices(&count, nullptr, FT_LIST_NUMBER_ONLY);
    if (status != FT_OK) {
      errText = "Unable to scan for USB devices.  [FT" + Num(status) + "]";
      return list;
    }
  } catch (const FtdiCallError&) {
    return list;
  }
  for (uint32_t i = 0; i < count; ++i) {
    FtdiDeviceEntry entry;
    // The count call has already thrown for a null api, so the pointer can be dereferenced here.
    if (!ListText(*api, i, FT_OPEN_BY_SERIAL_NUMBER, entry.serialNumber)) continue;
    if (!ListText(*api, i, FT_OPEN_BY_DESCRIPTION, entry.description)) continue;
    if (entry.serialNumber.empty() || entry.description.empty()) continue;
    // Skipped devices make position and index differ: if device 1 of 0, 1 and 2 has no serial
    // number, list[1] has index 0 and list[2] has index 2.
    entry.index = static_cast<int32_t>(i);
    list.push_back(std::move(entry));
  }
  return list;
}

bool A_FTDI_Open(FtdiApi* api, const std::string& serialNumber, FT_HANDLE& handle,
                 std::string& errText) {
  try {
    std::string serial = serialNumber;  // the library wants a writable, zero-terminated text
    const FT_STATUS status = Layer(api).FT_OpenEx(serial.data(), FT_OPEN_BY_SERIAL_NUMBER, &handle);
    if (status != FT_OK) {
      errText = "Error opening usb device FTDI-" + Num(status);
      return false;
    }
  } catch (const FtdiCallError& e) {
    errText = "Error opening USB Device - " + Num(e.number) + "-" + e.what();
    return false;
  }
  return true;
}

// Closing is best effort: neither a bad status nor a failed call reaches the caller.
void A_FTDI_Close(FtdiApi* api, FT_HANDLE handle) {
  try {
    Layer(api).FT_Close(handle);
  } catch (const FtdiCallError&) {
  }
}

void A_FTDI_Purge(FtdiApi* api, FT_HANDLE handle) {
  try {
    Layer(api).FT_Purge(handle, FT_PURGE_RX | FT_PURGE_TX);
  } catch (const FtdiCallError&) {
  }
}

int32_t A_FTDI_GetQueueStatus(FtdiApi* api, FT_HANDLE handle) {
  uint32_t waiting = 0;
  try {
    if (Layer(api).FT_GetQueueStatus(handle, &waiting) != FT_OK) return 0;
  } catch (const FtdiCallError&) {
    return 0;
  }
  // Clamps before the cast, since a count above INT32_MAX, say 3000000000, would turn negative.
  return static_cast<int32_t>(std::min<uint32_t>(waiting, INT32_MAX));
}

bool A_FTDI_ReadBytes(FtdiApi* api, FT_HANDLE handle, int32_t maxCount, std::string& buffer,
                      int32_t& bytesRead, std::string& errText) {
  buffer.clear();
  bytesRead = 0;
  try {
    FtdiApi& layer = Layer(api);
    uint32_t waiting = 0;
    FT_STATUS status = layer.FT_GetQueueStatus(handle, &waiting);
    if (status != FT_OK) {
      errText = "FTDI Error in FT_GetQueueStatus " + Num(status);
      return false;
    }
    // Compared in 64 bits so that a negative maxCount stays negative. With 50 bytes waiting and
    // maxCount 20 the read asks for 20; with 0 or -1 it asks for none.
    const int64_t count = std::min<int64_t>(waiting, maxCount);
    // An empty queue is a success with no bytes, not an error.
    if (count < 1) return true;
    buffer.resize(static_cast<size_t>(count));
    uint32_t got = 0;
    status = layer.FT_Read(handle, buffer.data(), static_cast<uint32_t>(count), &got);
    if (status != FT_OK) {
      buffer.clear();
      errText = "FTDI Error in FT_Read2 " + Num(status);
      return false;
    }
    // Shrinks the buffer to what really arrived; the clamp keeps it from growing if more is
    // reported than was asked for.
    buffer.resize(std::min<size_t>(got, buffer.size()));
    bytesRead = static_cast<int32_t>(buffer.size());
  } catch (const FtdiCallError& e) {
    buffer.clear();
    errText = "VB Error in A_FTDI_ReadBytes " + Num(e.number) + " " + e.what();
    return false;
  }
  return true;
}

bool A_FTDI_WriteString(FtdiApi* api, FT_HANDLE handle, const std::string& text,
                        std::string& errText) {
  uint32_t written = 0;
  try {
    const FT_STATUS status =
        Layer(api).FT_Write(handle, text.data(), static_cast<uint32_t>(text.size()), &written);
    if (status != FT_OK) {
      errText = "FTDI Error in A_FTDI_WriteString :" + Num(status);
      return false;
    }
  } catch (const FtdiCallError& e) {
    errText = "VB Error in A_FTDI_WriteString " + Num(e.number) + " " + e.what();
    return false;
  }
  // A good status can still mean a short write, so the count is checked as well: 4 of 10 bytes
  // sent gives false and both numbers in the text.
  if (written < text.size()) {
    errText = "Error in A_FTDI_WriteString! Only able to send " + Num(written) + " bytes (out of " +
              Num(static_cast<int64_t>(text.size())) + " to the USB device.";
    return false;
  }
  return true;
}

}  // namespace qv
