// The D2XX calls over an emulated instrument's in-process line: one FTDI converter whose
// serial number is given, wired to the instrument at the converter's fixed 9600 baud.
#pragma once

#include <memory>
#include <string>

#include "ftdi_api.h"
#include "serial_port.h"

namespace qv::test {

class SimUsb final : public FtdiApi {
 public:
  SimUsb(std::string serialNumber, std::unique_ptr<SerialPort> line)
      : serial_(std::move(serialNumber)), line_(std::move(line)) {}

  FT_STATUS FT_ListDevices(void* arg1, void* arg2, uint32_t flags) override;
  FT_STATUS FT_OpenEx(void* arg1, uint32_t flags, FT_HANDLE* handle) override;
  FT_STATUS FT_Close(FT_HANDLE handle) override;
  FT_STATUS FT_Read(FT_HANDLE handle, void* buffer, uint32_t bytesToRead,
                    uint32_t* bytesReturned) override;
  FT_STATUS FT_Write(FT_HANDLE handle, const void* buffer, uint32_t bytesToWrite,
                     uint32_t* bytesWritten) override;
  FT_STATUS FT_Purge(FT_HANDLE handle, uint32_t mask) override;
  FT_STATUS FT_GetQueueStatus(FT_HANDLE handle, uint32_t* rxBytes) override;
  void SetReceivePoll(FT_HANDLE handle, std::function<void()> poll) override;

 private:
  static constexpr FT_HANDLE kHandle = 1;
  bool IsOpen(FT_HANDLE handle) const { return handle == kHandle && line_->isOpen(); }

  std::string serial_;
  std::unique_ptr<SerialPort> line_;
  std::string input_;
};

}  // namespace qv::test
