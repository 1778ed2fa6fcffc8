/*
 * Answers the D2XX calls for a single converter by passing data to and from a SerialPort. Received
 * bytes move from the line into input_, which FT_Read and FT_GetQueueStatus share, so counting the
 * waiting bytes does not lose them. The calls that transfer, count or purge data need a successful
 * FT_OpenEx first and otherwise return FT_INVALID_HANDLE.
 */
#include "sim_usb.h"

#include <algorithm>
#include <cstring>

namespace qv::test {

FT_STATUS SimUsb::FT_ListDevices(void* arg1, void* arg2, uint32_t flags) {
  if (flags == FT_LIST_NUMBER_ONLY) {
    *static_cast<uint32_t*>(arg1) = 1;
    return FT_OK;
  }
  // The device index arrives in the pointer argument itself, and index 0 is the one device there
  // is.
  if (reinterpret_cast<uintptr_t>(arg1) != 0) return FT_DEVICE_NOT_FOUND;
  const std::string text = (flags & FT_OPEN_BY_DESCRIPTION) ? "USB <-> Serial" : serial_;
  std::memcpy(arg2, text.c_str(), text.size() + 1);
  return FT_OK;
}

FT_STATUS SimUsb::FT_OpenEx(void* arg1, uint32_t flags, FT_HANDLE* handle) {
  if (flags != FT_OPEN_BY_SERIAL_NUMBER || serial_ != static_cast<const char*>(arg1)) {
    return FT_DEVICE_NOT_FOUND;
  }
  std::string error;
  if (!line_->open(SerialSettings{}, error)) return FT_DEVICE_NOT_OPENED;
  input_.clear();
  *handle = kHandle;
  return FT_OK;
}

FT_STATUS SimUsb::FT_Close(FT_HANDLE handle) {
  if (!IsOpen(handle)) return FT_INVALID_HANDLE;
  // The callback goes before the line closes, so it cannot fire for a handle that is no longer
  // open.
  line_->onReadyRead = nullptr;
  line_->close();
  return FT_OK;
}

FT_STATUS SimUsb::FT_Read(FT_HANDLE handle, void* buffer, uint32_t bytesToRead,
                          uint32_t* bytesReturned) {
  if (!IsOpen(handle)) return FT_INVALID_HANDLE;
  // A short read is still a success: with 4 bytes waiting, a request for 10 returns 4 and FT_OK.
  input_ += line_->readAll();
  *bytesReturned = std::min<uint32_t>(bytesToRead, static_cast<uint32_t>(input_.size()));
  std::memcpy(buffer, input_.data(), *bytesReturned);
  input_.erase(0, *bytesReturned);
  return FT_OK;
}

FT_STATUS SimUsb::FT_Write(FT_HANDLE handle, const void* buffer, uint32_t bytesToWrite,
                           uint32_t* bytesWritten) {
  if (!IsOpen(handle)) return FT_INVALID_HANDLE;
  line_->write(std::string(static_cast<const char*>(buffer), bytesToWrite));
  *bytesWritten = bytesToWrite;
  return FT_OK;
}

FT_STATUS SimUsb::FT_Purge(FT_HANDLE handle, uint32_t mask) {
  if (!IsOpen(handle)) return FT_INVALID_HANDLE;
  if (mask & FT_PURGE_RX) {
    // Unread bytes can be in the line as well as in input_, so both are emptied.
    line_->readAll();
    input_.clear();
  }
  return FT_OK;
}

FT_STATUS SimUsb::FT_GetQueueStatus(FT_HANDLE handle, uint32_t* rxBytes) {
  if (!IsOpen(handle)) return FT_INVALID_HANDLE;
  input_ += line_->readAll();
  *rxBytes = static_cast<uint32_t>(input_.size());
  return FT_OK;
}

void SimUsb::SetReceivePoll(FT_HANDLE, std::function<void()> poll) {
  // The handle is ignored because there is one line to watch.
  line_->onReadyRead = std::move(poll);
}

}  // namespace qv::test
