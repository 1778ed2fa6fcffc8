// What the download queue needs of an HTTP client: one GET at a time, its outcome reported
// while the event loop is served, the body read in chunks afterwards.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace qv {

class HttpClient {
 public:
  struct Handlers {
    // The transfer failed: a numeric code and a text.
    std::function<void(int32_t code, const std::string& text)> error;
    // The response is complete; headers is its raw header text, first line the status line
    // ("" when the server sent none).
    std::function<void(const std::string& headers)> completed;
  };

  virtual ~HttpClient() = default;
  // Starts a GET of url; exactly one handler is called later, from the event loop. A body
  // longer than maxBytes fails the transfer.
  virtual void Get(const std::string& url, int64_t maxBytes, Handlers handlers) = 0;
  // The next part of the completed response's body, at most maxBytes; "" at its end.
  virtual std::string ReadBody(size_t maxBytes) = 0;
  // Abandons the transfer in progress; no handler is called for it.
  virtual void Cancel() = 0;
};

}  // namespace qv
