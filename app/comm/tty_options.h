// Settings of a serial tty that the serial-port component leaves alone.
#pragma once

namespace qv {

// Asks the driver to hand over received bytes at once (FTDI converters otherwise hold them for
// up to 16 ms). Drivers without the option, pseudo-terminals among them, are left as they are.
void SetLowLatency(int fd);

// Bytes the driver holds that the line has not sent yet (0 when the driver cannot tell).
int BytesInDriverOutput(int fd);

}  // namespace qv
