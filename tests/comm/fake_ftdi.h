// An in-memory D2XX layer on the virtual clock, with switches for every kind of failure.
#pragma once

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "clock.h"
#include "ftdi_api.h"

namespace qv::test {

class FakeFtdi : public FtdiApi {
 public:
  struct Device {
    std::string serial;
    std::string description;  // written to the list buffer as is (may carry junk after a zero)
  };
  // Per-call overrides: a status to return, or a call failure to throw.
  struct Fault {
    std::optional<FT_STATUS> status;
    bool callFails = false;
  };

  explicit FakeFtdi(VirtualClock& clock) : clock_(clock) {}

  std::vector<Device> devices;
  std::map<std::string, Fault> faults;  // by call name: "FT_ListDevices", "FT_Read", ...
  std::optional<uint32_t> writeLimit;   // FT_Write accepts at most this many bytes
  std::string written;
  std::string input;  // bytes waiting to be read on the open device
  std::vector<uint32_t> purges;
  FT_HANDLE openHandle = 0;
  std::string openedSerial;
  int closes = 0;

  // Bytes that arrive delayMs from now; the layer then asks the transport to poll.
  void deliver(uint32_t delayMs, const std::string& bytes) {
    clock_.schedule(delayMs, [this, bytes] {
      if (openHandle == 0) return;
      input += bytes;
      if (poll_) poll_();
    });
  }

  FT_STATUS FT_ListDevices(void* arg1, void* arg2, uint32_t flags) override {
    if (auto s = fault("FT_ListDevices")) return *s;
    if (flags == FT_LIST_NUMBER_ONLY) {
      *static_cast<uint32_t*>(arg1) = static_cast<uint32_t>(devices.size());
      return FT_OK;
    }
    const auto index = reinterpret_cast<uintptr_t>(arg1);
    if (index >= devices.size()) return FT_DEVICE_NOT_FOUND;
    const std::string& text =
        (flags & FT_OPEN_BY_DESCRIPTION) ? devices[index].description : devices[index].serial;
    std::memcpy(arg2, text.data(), text.size());
    static_cast<char*>(arg2)[text.size()] = '\0';
    return FT_OK;
  }
  FT_STATUS FT_OpenEx(void* arg1, uint32_t flags, FT_HANDLE* handle) override {
    if (auto s = fault("FT_OpenEx")) return *s;
    if (flags != FT_OPEN_BY_SERIAL_NUMBER) return FT_INVALID_PARAMETER;
    const std::string serial = static_cast<const char*>(arg1);
    for (const Device& d : devices) {
      if (d.serial == serial) {
        openedSerial = serial;
        *handle = openHandle = 7;
        return FT_OK;
      }
    }
    return FT_DEVICE_NOT_FOUND;
  }
  FT_STATUS FT_Close(FT_HANDLE handle) override {
    if (auto s = fault("FT_Close")) return *s;
    if (handle != openHandle) return FT_INVALID_HANDLE;
    ++closes;
    openHandle = 0;
    poll_ = nullptr;
    return FT_OK;
  }
  FT_STATUS FT_Read(FT_HANDLE handle, void* buffer, uint32_t n, uint32_t* got) override {
    if (auto s = fault("FT_Read")) return *s;
    if (handle != openHandle) return FT_INVALID_HANDLE;
    *got = std::min<uint32_t>(n, static_cast<uint32_t>(input.size()));
    std::memcpy(buffer, input.data(), *got);
    input.erase(0, *got);
    return FT_OK;
  }
  FT_STATUS FT_Write(FT_HANDLE handle, const void* buffer, uint32_t n, uint32_t* done) override {
    if (auto s = fault("FT_Write")) return *s;
    if (handle != openHandle) return FT_INVALID_HANDLE;
    *done = writeLimit ? std::min(n, *writeLimit) : n;
    written.append(static_cast<const char*>(buffer), *done);
    return FT_OK;
  }
  FT_STATUS FT_Purge(FT_HANDLE handle, uint32_t mask) override {
    if (auto s = fault("FT_Purge")) return *s;
    if (handle != openHandle) return FT_INVALID_HANDLE;
    purges.push_back(mask);
    if (mask & FT_PURGE_RX) input.clear();
    return FT_OK;
  }
  FT_STATUS FT_GetQueueStatus(FT_HANDLE handle, uint32_t* rx) override {
    if (auto s = fault("FT_GetQueueStatus")) return *s;
    if (handle != openHandle) return FT_INVALID_HANDLE;
    *rx = static_cast<uint32_t>(input.size());
    return FT_OK;
  }
  void SetReceivePoll(FT_HANDLE, std::function<void()> poll) override { poll_ = std::move(poll); }

 private:
  std::optional<FT_STATUS> fault(const std::string& call) {
    auto it = faults.find(call);
    if (it == faults.end()) return std::nullopt;
    if (it->second.callFails) throw FtdiCallError(48, "Error in loading DLL");
    return it->second.status;
  }

  VirtualClock& clock_;
  std::function<void()> poll_;
};

}  // namespace qv::test
