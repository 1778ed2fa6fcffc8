// A unit that answers whatever the input says: identification (with the flash inventory and the
// calibration backup), an upgrade with the demo firmware and the verification run on it, and
// every answer also goes to the pure answer readers. The device's files must stay in the
// program's folders.
#include "answer_parse.h"
#include "answer_script.h"
#include "check.h"
#include "com_generic.h"
#include "device_session.h"
#include "fake_serial_port.h"
#include "scratch.h"

using namespace qv;
using qv::fuzz::Require;

namespace {

constexpr int32_t kPort = 3;

void ReadAnswer(std::string_view answer) {
  std::string text;
  EnclosedText(answer, '[', ']', text);
  QuotedText(answer, text);
  IsValidIDCode(answer);
  VersionFromAppFileName(answer, "3310R");
  HasUseBackupOption(answer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::AnswerScript script = fuzz::ParseAnswerScript(fuzz::AsText(data, size));
  for (const std::string& answer : script.answers) ReadAnswer(answer);

  fuzz::Scratch& scratch = fuzz::Scratch::Get();
  scratch.Reset(true);
  VirtualClock clock;
  test::FakePorts ports(clock);
  size_t next = 0;
  ports.wire(kPort).responder = [&](const std::string& bytes) {
    if (bytes.find('\r') == std::string::npos || next >= script.answers.size()) return;
    ports.deliver(kPort, 1, script.answers[next++]);
  };
  auto com = std::make_shared<cls_QVComGeneric>(clock, ports);
  std::string error;
  Require(com->A_ComOpen("LINK=COM3\r\nBAUD=9600\r\nTIMEOUT=1000", error), "the port opens");
  fuzz::RunDeviceSession(script.deviceType, std::move(com));
  scratch.RequireContained();
  return 0;
}
