// The web check's HTTP client over Qt Network: HTTPS with certificate checks always on (plain
// HTTP only for an http:// address, which the caller allows), redirects at most 5 and only to
// the same scheme, host and port, an inactivity time-out, a low-speed limit, a size cap, and a
// body shorter than its Content-Length failed as a short transfer.
// QVUPDATE_CA_FILE names an extra trusted CA file (private mirrors, tests);
// QVUPDATE_HTTP_TIMEOUT_MS changes the 30 s inactivity time-out;
// QVUPDATE_HTTP_LOW_SPEED_LIMIT (bytes per second, default 1024, 0 turns it off) and
// QVUPDATE_HTTP_LOW_SPEED_TIME_MS (default 30000) fail a transfer that received fewer than
// limit x time bytes in any such period.
#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>
#include <optional>

#include "http_client.h"

namespace qv {

class QtHttpClient final : public HttpClient {
 public:
  QtHttpClient();
  ~QtHttpClient() override;
  void Get(const std::string& url, int64_t maxBytes, Handlers handlers) override;
  std::string ReadBody(size_t maxBytes) override;
  void Cancel() override;

 private:
  void onReadyRead();
  void onFinished();
  void onRedirected(const QUrl& location);
  void onSpeedCheck();
  // Ends the transfer in progress with a failure of the client's own.
  void abortWith(int32_t code, const std::string& text);
  void fail(int32_t code, const std::string& text);
  // The TLS settings of every request, made on the first one: loading the TLS library costs the
  // program's start time and memory although most runs never go on the web.
  const QSslConfiguration& sslConfiguration();

  QNetworkAccessManager manager_;
  std::optional<QSslConfiguration> ssl_;
  int timeoutMs_;
  int64_t lowSpeedLimit_;  // bytes per second; 0: no limit
  int lowSpeedTimeMs_;
  QTimer speedCheck_;
  int64_t windowBytes_ = 0;  // received since the last speed check
  QPointer<QNetworkReply> reply_;
  QUrl address_;  // what the transfer asks for now: the URL, then each redirect followed
  Handlers handlers_;
  int64_t maxBytes_ = 0;
  QByteArray body_;
  qsizetype readAt_ = 0;
  int32_t abortCode_ = 0;  // the client's own failure, when it aborted the transfer
  std::string abortText_;
};

}  // namespace qv
