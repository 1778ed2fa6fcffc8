/*
 * Puts emulated instruments behind the FTDI driver's calls, on a virtual clock. attach creates a
 * converter with its own wire and starts that wire; FT_OpenEx then finds the converter by serial
 * number, hands out a handle and begins to listen. Bytes from the instrument gather in the
 * converter's buffer until FT_Read takes them, while FT_Write passes bytes straight to the wire.
 * FT_Close ends the listening but keeps the converter attached, so it can be opened again.
 */
#include "sim_ftdi.h"

#include <algorithm>
#include <cstring>

#include "line_speed.h"

namespace qv::sim {

namespace {

// The host side stays at this speed, so an instrument sending at 115200 is received as garbage.
constexpr int32_t kConverterBaud = 9600;

}  // namespace

SimFtdi::SimFtdi(VirtualClock& clock, LinkOptions options) : clock_(clock), options_(options) {}

SimFtdi::~SimFtdi() {
  // The wires are shared and may outlive this object, while their listeners refer to converters
  // that end with it.
  for (auto& converter : converters_) converter->wire->stopListening(converter.get());
}

void SimFtdi::attach(const std::string& serialNumber, const std::string& description,
                     Instrument& instrument) {
  // Allocated separately so its address stays the same as the list grows; the listener and its key
  // depend on that address.
  auto converter = std::make_unique<Converter>();
  converter->serialNumber = serialNumber;
  converter->description = description;
  converter->wire = std::make_shared<SimWire>(clock_, &instrument, options_);
  converter->wire->start();
  converters_.push_back(std::move(converter));
}

void SimFtdi::sync(const std::string& serialNumber) {
  for (auto& converter : converters_) {
    if (converter->serialNumber == serialNumber) converter->wire->pump();
  }
}

SimFtdi::Converter* SimFtdi::byHandle(FT_HANDLE handle) {
  for (auto& converter : converters_) {
    // Zero marks a closed converter, so a zero handle must not match one.
    if (handle != 0 && converter->handle == handle) return converter.get();
  }
  return nullptr;
}

FT_STATUS SimFtdi::FT_ListDevices(void* arg1, void* arg2, uint32_t flags) {
  return AnswerListDevices(
      converters_.size(),
      [this](size_t i) {
        return FtdiListing{converters_[i]->serialNumber, converters_[i]->description};
      },
      arg1, arg2, flags);
}

FT_STATUS SimFtdi::FT_OpenEx(void* arg1, uint32_t flags, FT_HANDLE* handle) {
  if (flags != FT_OPEN_BY_SERIAL_NUMBER || !arg1 || !handle) return FT_INVALID_PARAMETER;
  const std::string serial = static_cast<const char*>(arg1);
  for (auto& entry : converters_) {
    Converter& converter = *entry;
    if (converter.serialNumber != serial) continue;
    if (converter.handle != 0) return FT_DEVICE_NOT_OPENED;  // one user per converter
    // Counting upwards means a handle kept after FT_Close does not match the next open.
    converter.handle = *handle = nextHandle_++;
    converter.received.clear();
    converter.wire->listen(&converter, [&converter](const std::string& bytes, int32_t baud) {
      converter.received += AcrossLine(bytes, baud, kConverterBaud);
      // Called after the bytes are stored, so a poll that reads at once finds them.
      if (converter.poll) converter.poll();
    });
    return FT_OK;
  }
  return FT_DEVICE_NOT_FOUND;
}

FT_STATUS SimFtdi::FT_Close(FT_HANDLE handle) {
  Converter* converter = byHandle(handle);
  if (!converter) return FT_INVALID_HANDLE;
  converter->wire->stopListening(converter);
  converter->handle = 0;
  converter->poll = nullptr;
  converter->received.clear();
  return FT_OK;
}

// Does not wait: asking for 5 bytes with 3 received returns 3, and an empty buffer gives FT_OK
// with a count of 0.
FT_STATUS SimFtdi::FT_Read(FT_HANDLE handle, void* buffer, uint32_t bytesToRead,
                           uint32_t* bytesReturned) {
  Converter* converter = byHandle(handle);
  if (!converter) return FT_INVALID_HANDLE;
  if (!buffer || !bytesReturned) return FT_INVALID_PARAMETER;
  *bytesReturned = std::min(bytesToRead, static_cast<uint32_t>(converter->received.size()));
  std::memcpy(buffer, converter->received.data(), *bytesReturned);
  converter->received.erase(0, *bytesReturned);
  return FT_OK;
}

FT_STATUS SimFtdi::FT_Write(FT_HANDLE handle, const void* buffer, uint32_t bytesToWrite,
                            uint32_t* bytesWritten) {
  Converter* converter = byHandle(handle);
  if (!converter) return FT_INVALID_HANDLE;
  if (!buffer || !bytesWritten) return FT_INVALID_PARAMETER;
  // The explicit length keeps zero bytes in the data from cutting it short.
  converter->wire->fromHost(std::string(static_cast<const char*>(buffer), bytesToWrite),
                            kConverterBaud);
  *bytesWritten = bytesToWrite;
  return FT_OK;
}

FT_STATUS SimFtdi::FT_Purge(FT_HANDLE handle, uint32_t mask) {
  Converter* converter = byHandle(handle);
  if (!converter) return FT_INVALID_HANDLE;
  // Writes are not queued here, so a purge of the transmit side succeeds without doing anything.
  if (mask & FT_PURGE_RX) converter->received.clear();
  return FT_OK;
}

FT_STATUS SimFtdi::FT_GetQueueStatus(FT_HANDLE handle, uint32_t* rxBytes) {
  Converter* converter = byHandle(handle);
  if (!converter) return FT_INVALID_HANDLE;
  if (!rxBytes) return FT_INVALID_PARAMETER;
  *rxBytes = static_cast<uint32_t>(converter->received.size());
  return FT_OK;
}

void SimFtdi::SetReceivePoll(FT_HANDLE handle, std::function<void()> poll) {
  // An unknown handle is ignored. FT_Close clears the callback, so it has to be set again after
  // each open.
  if (Converter* converter = byHandle(handle)) converter->poll = std::move(poll);
}

}  // namespace qv::sim
