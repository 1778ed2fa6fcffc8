/*
 * Sends a command with a carriage return appended and takes the text before the next carriage
 * return as its answer. Bytes from the transport reach response_ through the OnDataIn callback,
 * and the waits let them arrive by serving the clock in serveUntil. A_ComSendText and
 * A_WaitForText search the same buffer, so text one of them leaves behind is seen by the next
 * until A_FlushBuffers or A_GetResponse empties it.
 */
#include "com_generic.h"

#include "frm_com.h"
#include "number.h"
#include "text.h"
#include "timing.h"

namespace qv {

cls_QVComGeneric::cls_QVComGeneric(Clock& clock, SerialPortProvider& serialPorts, FtdiApi* ftdi)
    : clock_(clock), mCOM(std::make_unique<frm_COM>(clock, serialPorts, ftdi)) {
  mCOM->OnDataIn = [this](const std::string& bytes) { mCOM_OnDataIn(bytes); };
}

cls_QVComGeneric::~cls_QVComGeneric() = default;

bool cls_QVComGeneric::A_ComOpen(const std::string& settings, std::string& errMsg) {
  // The transport's parser passes over TIMEOUT, so it is picked up here, and the new value stays
  // even when the open below fails.
  for (const std::string& line : Split(settings, kCrLf)) {
    const auto parts = Split(line, "=");
    if (parts.size() == 2 && EqualsNoCase(parts[0], "TIMEOUT")) timeout_ = LeadingInt32(parts[1]);
  }
  // The transport refuses to open while it is open, so a reopen has to close first.
  mCOM->A_Close();
  if (!mCOM->A_Open(settings)) {
    errMsg = mCOM->prop_ErrorMsg();
    return false;
  }
  A_FlushBuffers();
  return true;
}

void cls_QVComGeneric::A_ComClose() {
  mCOM->A_Close();
}

void cls_QVComGeneric::A_ComRelease() {
  mCOM->A_Release();
}

bool cls_QVComGeneric::A_ComSendText(const std::string& command, std::string& response, bool wait,
                                     std::string& errMsg, const std::string& expected) {
  response.clear();
  if (!mCOM->A_Send(command + '\r', timeout_)) {
    errMsg = mCOM->prop_ErrorMsg();
    return false;
  }
  if (!wait) return true;
  double start = 0;
  // The clock starts after the send has drained, so with 2000 ms a serial command can take about
  // 4000 ms in total.
  A_StartTimer(clock_, start);
  if (!serveUntil(start, timeout_, [this] { return response_.find('\r') != std::string::npos; })) {
    errMsg = "Timeout waiting for response from " + command;
    return false;
  }
  const size_t cr = response_.find('\r');
  const std::string answer = response_.substr(0, cr);
  // Only the first answer is consumed: "A\rB\r" yields "A" and leaves "B\r" buffered. An
  // unexpected answer is removed too, while response stays empty.
  response_.erase(0, cr + 1);
  if (!expected.empty() && answer != expected) {
    errMsg = "Sent command " + command + " and expected " + expected + " but got " + answer;
    return false;
  }
  response = answer;
  return true;
}

bool cls_QVComGeneric::A_WaitForText(const std::string& text, int32_t timeoutMs, bool extract) {
  if (!prop_IsOpen()) return false;
  double start = 0;
  A_StartTimer(clock_, start);
  if (!serveUntil(start, timeoutMs,
                  [this, &text] { return response_.find(text) != std::string::npos; })) {
    return false;
  }
  // Everything before the text goes with it: waiting for "OK" in "xxOK>" leaves ">".
  if (extract) response_.erase(0, response_.find(text) + text.size());
  return true;
}

bool cls_QVComGeneric::serveUntil(double startMark, int32_t limitMs,
                                  const std::function<bool()>& found) {
  while (true) {
    const int32_t elapsed = A_ElapsedMs(clock_, startMark);
    // A limit of zero or less fails here without looking at the buffer. Past this check the
    // remainder is positive, so the cast below cannot wrap: 1500 of 2000 ms elapsed leaves 500.
    if (elapsed >= limitMs) return false;
    clock_.serveFor(0, nullptr);  // every pass yields once, even when the answer is already here
    if (found()) return true;
    if (clock_.serveFor(static_cast<uint32_t>(limitMs - elapsed), found)) return true;
  }
}

void cls_QVComGeneric::A_LineBreak(int32_t durationMs) {
  mCOM->A_SendLineBreak(durationMs);
}

void cls_QVComGeneric::A_FlushBuffers() {
  response_.clear();
  mCOM->A_FlushBuffers();
}

std::string cls_QVComGeneric::A_GetResponse() {
  std::string taken;
  taken.swap(response_);
  return taken;
}

bool cls_QVComGeneric::prop_IsOpen() const {
  return mCOM && mCOM->prop_IsOpen();
}

int32_t cls_QVComGeneric::prop_ComMedium() const {
  return mCOM->prop_ComMedium();
}

void cls_QVComGeneric::mCOM_OnDataIn(const std::string& bytes) {
  for (char c : bytes) {
    // Zero bytes are dropped so that they cannot split a text being searched for.
    if (c != '\0') response_ += c;
  }
}

}  // namespace qv
