// The real serial ports, USB converters and clock of a running program: what a controller
// works with outside the tests. The clock serves Qt's event loop while it waits.
#pragma once

#include "clock.h"
#include "com_port_map.h"
#include "qt_event_pump.h"
#include "qt_serial_port.h"
#include "tty_ftdi.h"

namespace qv {

struct SystemLinks {
  QtEventPump pump;
  SystemClock clock{&pump};
  QtSerialPortProvider ports{ComPortMap::FromSystem()};
  TtyFtdi ftdi;
};

}  // namespace qv
