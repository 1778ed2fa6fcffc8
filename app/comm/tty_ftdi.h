// The D2XX calls over the kernel's FTDI driver: converters are found in sysfs by their USB serial
// number and description and used through their ttys, raw, with the driver's own speed.
#pragma once

#include <QSocketNotifier>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ftdi_api.h"
#include "sysfs_ports.h"

namespace qv {

class TtyFtdi final : public FtdiApi {
 public:
  // A tty "ttyUSB0" of the tree under sysfsRoot is opened as devRoot + "/ttyUSB0".
  explicit TtyFtdi(std::string sysfsRoot = "/sys", std::string devRoot = "/dev");
  ~TtyFtdi() override;
  TtyFtdi(const TtyFtdi&) = delete;
  TtyFtdi& operator=(const TtyFtdi&) = delete;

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
  struct Device {
    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
    std::function<void()> poll;
  };
  // The converters present; throws FtdiLayerMissing() when the system has no USB support.
  const std::vector<FtdiConverter>& scan();
  Device* find(FT_HANDLE handle);
  void onReadable(FT_HANDLE handle);

  // The workers of a parallel update open and close their converters at the same time; each
  // uses only its own device entry, so the lock guards the tables, not the devices.
  std::mutex tables_;
  std::string sysfsRoot_;
  std::string devRoot_;
  std::vector<FtdiConverter> converters_;
  std::map<FT_HANDLE, Device> devices_;
  FT_HANDLE nextHandle_ = 1;
};

}  // namespace qv
