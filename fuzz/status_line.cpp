// The HTTP status line: any header text is read as a code and a text without a line break, and
// the line the Qt client makes from a code and a reason reads back as that code and reason.
#include "check.h"
#include "web_download.h"

using namespace qv;
using qv::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string headers = fuzz::AsText(data, size);
  int32_t code = -1;
  std::string text;
  ParseStatusLine(headers, code, text);
  if (headers.empty()) {
    Require(code == 500 && text == "No HTTP Headers In Response", "no headers read as 500");
  } else {
    const std::string first = headers.substr(0, headers.find("\r\n"));
    Require(code >= 0 && code <= 999999, "the code is a short decimal number");
    Require(text == "No HTTP Headers In Response" || first.find(text) != std::string::npos,
            "the text comes from the first line");
  }

  if (size < 2) return 0;
  const int32_t sent = (data[0] << 8 | data[1]) % 100000;
  std::string reason = headers.substr(2);
  reason = reason.substr(0, reason.find("\r\n"));  // a header line never holds one
  ParseStatusLine(StatusLine(sent, reason) + "\r\nServer: x\r\n", code, text);
  Require(code == sent, "the code reads back");
  Require(text == reason, "the reason reads back");
  return 0;
}
