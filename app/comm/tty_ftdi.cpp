/*
 * Implements the D2XX calls on the ttys of the kernel's FTDI driver. Opening scans sysfs for the
 * serial number, opens and locks the matching tty, makes it raw and enters it in the device table
 * under a new handle; the other device calls look that handle up. Reads and writes are
 * non-blocking, with waiting done by poll. A receive callback hangs on a socket notifier and needs
 * a running Qt event loop. The mutex covers the converter list and the device table, not the input
 * and output on a device.
 */
#include "tty_ftdi.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "device_access.h"
#include "text.h"
#include "tty_options.h"

namespace qv {
namespace {

// How long a write may wait for room in the driver's queue before it reports a short write.
constexpr int kWriteWaitMs = 2000;

// Sets the tty to 8 data bits, no parity, one stop bit and no hardware flow control. False means
// the caller must not use the descriptor.
bool MakeRaw(int fd) {
  termios t{};
  if (::tcgetattr(fd, &t) != 0) return false;
  // The speeds are saved here and put back after the raw setup, so the tty keeps the speed it had.
  const speed_t in = cfgetispeed(&t), out = cfgetospeed(&t);
  ::cfmakeraw(&t);
  cfsetispeed(&t, in);
  cfsetospeed(&t, out);
  t.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CRTSCTS);
  // CLOCAL ignores the modem lines, so a missing carrier neither blocks nor hangs up the tty;
  // CREAD enables the receiver.
  t.c_cflag |= CLOCAL | CREAD | CS8;
  // With both values 0 a read returns at once with whatever is queued, even nothing.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  return ::tcsetattr(fd, TCSANOW, &t) == 0;
}

// Looks without waiting. Poll reports these three conditions whether or not they were asked for.
bool HungUp(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
}

// Bytes waiting in the tty's input queue; false when the tty is gone (a converter pulled out of
// its socket hangs up its tty).
bool QueuedBytes(int fd, uint32_t& waiting) {
  int n = 0;
  // The hang-up test runs only on an empty queue, so bytes that arrived before a hang-up are still
  // reported.
  if (::ioctl(fd, FIONREAD, &n) != 0 || (n == 0 && HungUp(fd))) return false;
  waiting = static_cast<uint32_t>(n);
  return true;
}

}  // namespace

TtyFtdi::TtyFtdi(std::string sysfsRoot, std::string devRoot)
    : sysfsRoot_(std::move(sysfsRoot)), devRoot_(std::move(devRoot)) {}

TtyFtdi::~TtyFtdi() {
  for (auto& [handle, device] : devices_) {
    // The notifier goes before its descriptor is closed, so that it never watches a closed or
    // reused number.
    device.notifier.reset();
    ::close(device.fd);
  }
}

// The caller must hold tables_, since this replaces converters_ without locking. The returned
// reference shows the new contents after the next scan.
const std::vector<FtdiConverter>& TtyFtdi::scan() {
  std::error_code ec;
  if (!std::filesystem::is_directory(std::filesystem::path(sysfsRoot_) / "bus", ec)) {
    throw FtdiLayerMissing();
  }
  converters_ = ListFtdiConverters(sysfsRoot_);
  return converters_;
}

// The pointer outlives the lock because map entries do not move when others come or go; it ends
// when this handle is closed. Do not call this with tables_ held: the mutex is not recursive.
TtyFtdi::Device* TtyFtdi::find(FT_HANDLE handle) {
  const std::scoped_lock lock(tables_);
  auto it = devices_.find(handle);
  return it == devices_.end() ? nullptr : &it->second;
}

FT_STATUS TtyFtdi::FT_ListDevices(void* arg1, void* arg2, uint32_t flags) {
  // A count takes a fresh look; indexes refer to the last count taken, as the library's do.
  const std::scoped_lock lock(tables_);
  // An index asked for before any count also scans, as the list is still empty then.
  if (flags == FT_LIST_NUMBER_ONLY || converters_.empty()) scan();
  return AnswerListDevices(
      converters_.size(),
      [this](size_t i) {
        return FtdiListing{converters_[i].serialNumber, converters_[i].description};
      },
      arg1, arg2, flags);
}

FT_STATUS TtyFtdi::FT_OpenEx(void* arg1, uint32_t flags, FT_HANDLE* handle) {
  if (flags != FT_OPEN_BY_SERIAL_NUMBER || !arg1 || !handle) return FT_INVALID_PARAMETER;
  const std::string serial = static_cast<const char*>(arg1);
  const std::scoped_lock lock(tables_);
  // Scans again, so a converter plugged in since the last listing can be opened.
  const auto& list = scan();
  auto it = std::find_if(list.begin(), list.end(),
                         [&](const FtdiConverter& c) { return c.serialNumber == serial; });
  // A converter without a serial attribute has an empty one in the list; the test keeps an empty
  // request from matching it.
  if (serial.empty() || it == list.end()) return FT_DEVICE_NOT_FOUND;
  const std::string path = JoinPath(devRoot_, it->ttyName);
  // O_NONBLOCK keeps the open from waiting for a carrier and O_NOCTTY keeps the tty from becoming
  // the controlling terminal. O_CLOEXEC matters for the lock too: a started program that inherited
  // the descriptor would keep the converter locked.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == EACCES) WarnDeviceAccess(path);  // the caller's message is a bare status
    return FT_DEVICE_NOT_OPENED;
  }
  // One user per converter, as the library allows.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !MakeRaw(fd)) {
    ::close(fd);
    return FT_DEVICE_NOT_OPENED;
  }
  SetLowLatency(fd);
  *handle = nextHandle_++;
  // Creates the entry without a notifier; SetReceivePoll adds one on demand. Handles count
  // upwards, so a closed handle is not found in the table again.
  devices_[*handle].fd = fd;
  return FT_OK;
}

FT_STATUS TtyFtdi::FT_Close(FT_HANDLE handle) {
  const std::scoped_lock lock(tables_);
  auto it = devices_.find(handle);
  if (it == devices_.end()) return FT_INVALID_HANDLE;
  if (it->second.notifier) {
    // The close may come from inside the notifier's own signal.
    it->second.notifier->setEnabled(false);
    // Qt now owns the notifier and deletes it from the event loop; deleting it here could destroy
    // the object whose signal is still running.
    it->second.notifier.release()->deleteLater();
  }
  ::close(it->second.fd);
  devices_.erase(it);
  return FT_OK;
}

FT_STATUS TtyFtdi::FT_Read(FT_HANDLE handle, void* buffer, uint32_t bytesToRead,
                           uint32_t* bytesReturned) {
  Device* d = find(handle);
  if (!d) return FT_INVALID_HANDLE;
  *bytesReturned = 0;
  const ssize_t n = ::read(d->fd, buffer, bytesToRead);
  // No data yet, or an interrupting signal, is a success with 0 bytes; only other errors fail.
  if (n < 0) return errno == EAGAIN || errno == EINTR ? FT_OK : FT_IO_ERROR;
  *bytesReturned = static_cast<uint32_t>(n);
  return FT_OK;
}

FT_STATUS TtyFtdi::FT_Write(FT_HANDLE handle, const void* buffer, uint32_t bytesToWrite,
                            uint32_t* bytesWritten) {
  Device* d = find(handle);
  if (!d) return FT_INVALID_HANDLE;
  *bytesWritten = 0;
  const char* bytes = static_cast<const char*>(buffer);
  // Repeats because the driver may take only part of the data at a time; bytesWritten serves as
  // both the progress and the result.
  while (*bytesWritten < bytesToWrite) {
    const ssize_t n = ::write(d->fd, bytes + *bytesWritten, bytesToWrite - *bytesWritten);
    if (n > 0) {
      *bytesWritten += static_cast<uint32_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{d->fd, POLLOUT, 0};
      // The limit holds for each wait, not for the whole write. If 60 of 100 bytes are taken and
      // no room appears for 2000 ms, the result is FT_OK with 60 written, and the caller has to
      // compare the counts.
      if (::poll(&p, 1, kWriteWaitMs) <= 0) break;
    } else {
      // An error after some bytes went out is reported as a short write, so that their count is
      // not lost.
      return *bytesWritten > 0 ? FT_OK : FT_IO_ERROR;
    }
  }
  return FT_OK;
}

FT_STATUS TtyFtdi::FT_Purge(FT_HANDLE handle, uint32_t mask) {
  Device* d = find(handle);
  if (!d) return FT_INVALID_HANDLE;
  const bool rx = mask & FT_PURGE_RX, tx = mask & FT_PURGE_TX;
  if (!rx && !tx) return FT_OK;
  // Both bits together flush the two queues in one call; one bit flushes only its own side.
  return ::tcflush(d->fd, rx && tx ? TCIOFLUSH
                          : rx     ? TCIFLUSH
                                   : TCOFLUSH) == 0
             ? FT_OK
             : FT_IO_ERROR;
}

FT_STATUS TtyFtdi::FT_GetQueueStatus(FT_HANDLE handle, uint32_t* rxBytes) {
  Device* d = find(handle);
  if (!d) return FT_INVALID_HANDLE;
  return QueuedBytes(d->fd, *rxBytes) ? FT_OK : FT_IO_ERROR;
}

void TtyFtdi::SetReceivePoll(FT_HANDLE handle, std::function<void()> poll) {
  Device* d = find(handle);
  if (!d) return;
  d->poll = std::move(poll);
  // A second call only swaps the callback; the notifier and its connection are kept, so the signal
  // is not connected twice.
  if (!d->notifier) {
    d->notifier = std::make_unique<QSocketNotifier>(d->fd, QSocketNotifier::Read);
    QObject::connect(d->notifier.get(), &QSocketNotifier::activated,
                     [this, handle] { onReadable(handle); });
  }
}

void TtyFtdi::onReadable(FT_HANDLE handle) {
  Device* d = find(handle);
  if (!d) return;
  // A hung-up tty stays readable forever: report it once, then stop listening.
  uint32_t waiting = 0;
  if (!QueuedBytes(d->fd, waiting)) d->notifier->setEnabled(false);
  const auto poll = d->poll;  // the poll may close the handle
  // The callback also runs after a hang-up, so that its next queue query sees the failure. The
  // entry may be gone once it returns, so d must not be used below.
  if (poll) poll();
}

}  // namespace qv
