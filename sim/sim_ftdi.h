// Emulated instruments behind FTDI USB converters, in process on a virtual clock: the D2XX calls
// the USB transport makes, answered by the instruments. The converter runs at the driver's
// default 9600 baud, so a unit that changes its own speed is no longer understood.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "clock.h"
#include "ftdi_api.h"
#include "instrument.h"
#include "sim_wire.h"

namespace qv::sim {

class SimFtdi final : public FtdiApi {
 public:
  explicit SimFtdi(VirtualClock& clock, LinkOptions options = {});
  ~SimFtdi() override;
  SimFtdi(const SimFtdi&) = delete;
  SimFtdi& operator=(const SimFtdi&) = delete;

  // Lists a converter with this serial number (e.g. "SN140001" for a QV-3360) and description,
  // and plugs the instrument in now. The instrument must outlive this object, the clock both.
  void attach(const std::string& serialNumber, const std::string& description,
              Instrument& instrument);
  // After driving an attached instrument directly (power, line).
  void sync(const std::string& serialNumber);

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
  struct Converter {
    std::string serialNumber;
    std::string description;
    std::shared_ptr<SimWire> wire;
    FT_HANDLE handle = 0;  // 0 while closed
    std::string received;
    std::function<void()> poll;
  };
  Converter* byHandle(FT_HANDLE handle);

  VirtualClock& clock_;
  LinkOptions options_;
  std::vector<std::unique_ptr<Converter>> converters_;
  FT_HANDLE nextHandle_ = 1;
};

}  // namespace qv::sim
