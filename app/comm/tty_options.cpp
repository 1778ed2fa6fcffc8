/*
 * Adjusts and queries a serial tty through ioctls; a driver that refuses a request causes no error
 * for the caller.
 */
#include "tty_options.h"

#include <sys/ioctl.h>
#ifdef __linux__
#include <linux/serial.h>
#endif

namespace qv {

void SetLowLatency(int fd) {
#ifdef __linux__
  serial_struct serial{};
  // Without the current settings there is nothing to write back.
  if (::ioctl(fd, TIOCGSERIAL, &serial) != 0) return;
  serial.flags |= ASYNC_LOW_LATENCY;
  ::ioctl(fd, TIOCSSERIAL, &serial);
#else
  (void)fd;
#endif
}

int BytesInDriverOutput(int fd) {
  int queued = 0;
  return ::ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0 ? queued : 0;
}

}  // namespace qv
