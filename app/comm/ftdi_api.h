// The FTDI D2XX calls the USB transport uses, with the library's flags and status codes. The
// platform layer implements them over the kernel's FTDI ttys; tests implement them in memory.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

namespace qv {

using FT_STATUS = uint32_t;
using FT_HANDLE = int32_t;

inline constexpr FT_STATUS FT_OK = 0;
inline constexpr FT_STATUS FT_INVALID_HANDLE = 1;
inline constexpr FT_STATUS FT_DEVICE_NOT_FOUND = 2;
inline constexpr FT_STATUS FT_DEVICE_NOT_OPENED = 3;
inline constexpr FT_STATUS FT_IO_ERROR = 4;
inline constexpr FT_STATUS FT_INSUFFICIENT_RESOURCES = 5;
inline constexpr FT_STATUS FT_INVALID_PARAMETER = 6;

inline constexpr uint32_t FT_LIST_NUMBER_ONLY = 0x80000000u;
inline constexpr uint32_t FT_LIST_BY_INDEX = 0x40000000u;
inline constexpr uint32_t FT_OPEN_BY_SERIAL_NUMBER = 1;
inline constexpr uint32_t FT_OPEN_BY_DESCRIPTION = 2;
inline constexpr uint32_t FT_PURGE_RX = 1;
inline constexpr uint32_t FT_PURGE_TX = 2;

// Longest serial number or description the library hands out, without its terminating zero.
inline constexpr size_t kFtdiTextMax = 63;

// Thrown by an FtdiApi when the call itself cannot be made (the layer is missing or broken), as
// opposed to a call that runs and returns a non-zero status.
struct FtdiCallError : std::runtime_error {
  FtdiCallError(int32_t errorNumber, const std::string& description)
      : std::runtime_error(description), number(errorNumber) {}
  int32_t number;
};

// The call failure of a layer that is not there at all.
inline FtdiCallError FtdiLayerMissing() {
  return FtdiCallError(53, "File not found: FTDI USB device layer");
}

// One converter as FT_ListDevices names it.
struct FtdiListing {
  std::string serialNumber;
  std::string description;
};

// Answers FT_ListDevices the way the library does over `count` converters, entry(i) naming the
// i-th: the count with FT_LIST_NUMBER_ONLY, or one converter's text by index (cut to
// kFtdiTextMax characters and terminated).
inline FT_STATUS AnswerListDevices(size_t count, const std::function<FtdiListing(size_t)>& entry,
                                   void* arg1, void* arg2, uint32_t flags) {
  if (flags == FT_LIST_NUMBER_ONLY) {
    if (!arg1) return FT_INVALID_PARAMETER;
    *static_cast<uint32_t*>(arg1) = static_cast<uint32_t>(count);
    return FT_OK;
  }
  const uint32_t what = flags & ~FT_LIST_BY_INDEX;
  if (!(flags & FT_LIST_BY_INDEX) || !arg2 ||
      (what != FT_OPEN_BY_SERIAL_NUMBER && what != FT_OPEN_BY_DESCRIPTION)) {
    return FT_INVALID_PARAMETER;
  }
  const auto index = reinterpret_cast<uintptr_t>(arg1);
  if (index >= count) return FT_DEVICE_NOT_FOUND;
  const FtdiListing listing = entry(index);
  const std::string& text =
      what == FT_OPEN_BY_SERIAL_NUMBER ? listing.serialNumber : listing.description;
  const size_t n = text.size() < kFtdiTextMax ? text.size() : kFtdiTextMax;
  std::memcpy(arg2, text.data(), n);
  static_cast<char*>(arg2)[n] = '\0';
  return FT_OK;
}

class FtdiApi {
 public:
  virtual ~FtdiApi() = default;
  // FT_LIST_NUMBER_ONLY: arg1 points to a uint32_t that receives the number of devices.
  // FT_LIST_BY_INDEX | FT_OPEN_BY_SERIAL_NUMBER or FT_OPEN_BY_DESCRIPTION: arg1 is the index
  // (cast to a pointer) and arg2 a buffer of at least kFtdiTextMax + 1 characters.
  virtual FT_STATUS FT_ListDevices(void* arg1, void* arg2, uint32_t flags) = 0;
  // FT_OPEN_BY_SERIAL_NUMBER: arg1 is the serial number as a zero-terminated text.
  virtual FT_STATUS FT_OpenEx(void* arg1, uint32_t flags, FT_HANDLE* handle) = 0;
  virtual FT_STATUS FT_Close(FT_HANDLE handle) = 0;
  virtual FT_STATUS FT_Read(FT_HANDLE handle, void* buffer, uint32_t bytesToRead,
                            uint32_t* bytesReturned) = 0;
  virtual FT_STATUS FT_Write(FT_HANDLE handle, const void* buffer, uint32_t bytesToWrite,
                             uint32_t* bytesWritten) = 0;
  virtual FT_STATUS FT_Purge(FT_HANDLE handle, uint32_t mask) = 0;
  virtual FT_STATUS FT_GetQueueStatus(FT_HANDLE handle, uint32_t* rxBytes) = 0;

  // Not a D2XX call: how the transport's receive polling is scheduled. The layer calls poll,
  // only while the event loop is served, whenever bytes may be waiting on the open handle, until
  // the handle is closed. (The library's users poll from a 1 ms timer; calling only when there is
  // something to read keeps an idle wait from waking the processor.)
  virtual void SetReceivePoll(FT_HANDLE handle, std::function<void()> poll) = 0;
};

}  // namespace qv
