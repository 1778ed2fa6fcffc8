// The web check's HTTP client over Qt Network: HTTPS with certificate checks always on (plain
// HTTP only for an http:// address, which the caller allows), redirects at most 5 and never to a
// less safe scheme, an inactivity time-out, a size cap.
// QVUPDATE_CA_FILE names an extra trusted CA file (private mirrors, tests);
// QVUPDATE_HTTP_TIMEOUT_MS changes the 30 s inactivity time-out.
#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSslConfiguration>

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
  void fail(int32_t code, const std::string& text);

  QNetworkAccessManager manager_;
  QSslConfiguration ssl_;
  int timeoutMs_;
  QPointer<QNetworkReply> reply_;
  Handlers handlers_;
  int64_t maxBytes_ = 0;
  QByteArray body_;
  qsizetype readAt_ = 0;
  bool tooLarge_ = false;
};

}  // namespace qv
