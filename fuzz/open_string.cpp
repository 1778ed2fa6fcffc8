// The channel's open strings: up to three, separated by a zero byte, opened one after the other
// on a machine with a few serial ports and one USB converter; a failed open always says why.
#include "check.h"
#include "com_generic.h"
#include "fake_ftdi.h"
#include "fake_serial_port.h"
#include "text.h"

using namespace qv;
using qv::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  VirtualClock clock;
  test::FakePorts ports(clock);
  for (const int32_t n : {1, 3, 7, 255}) ports.wire(n);
  test::FakeFtdi ftdi(clock);
  ftdi.devices = {{"SN001234", "QV-3310"}, {"FT12AB34", "USB Serial"}};
  cls_QVComGeneric com(clock, ports, &ftdi);

  const std::vector<std::string> settings = Split(fuzz::AsText(data, size), std::string(1, '\0'));
  for (size_t i = 0; i < settings.size() && i < 3; ++i) {
    std::string error, answer;
    if (com.A_ComOpen(settings[i], error)) {
      Require(com.prop_IsOpen(), "an open channel says so");
      com.A_ComSendText("?HS2", answer, false, error);
      com.A_LineBreak(1);
      com.A_FlushBuffers();
    } else {
      Require(!error.empty(), "a failed open says why");
      Require(!com.prop_IsOpen(), "a failed open leaves the channel closed");
    }
    com.A_ComClose();
  }
  return 0;
}
