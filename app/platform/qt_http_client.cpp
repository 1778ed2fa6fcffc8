/*
 * Fetches one address at a time over Qt Network, driven by Qt's event loop. Get drops the previous
 * transfer, resets its state and starts the request; the reply's signals then gather the body in
 * body_ until onFinished turns the outcome into a call of completed or error. The redirect, speed
 * and size checks stop a transfer through abortWith, whose code and text onFinished reports in
 * place of Qt's own error. The body stays in memory, and ReadBody hands it out in pieces after
 * completion.
 */
#include "qt_http_client.h"

#include <QNetworkRequest>
#include <QSslCertificate>
#include <QUrl>
#include <cstdlib>

#include "web_download.h"

namespace qv {

namespace {

constexpr int kDefaultTimeoutMs = 30000;
constexpr int kMaxRedirects = 5;
// Codes of the failures the client itself makes (Qt's own errors keep their numbers).
constexpr int32_t kTooLargeCode = 1001;
constexpr int32_t kStalledCode = 1002;
constexpr int32_t kRedirectCode = 1003;
constexpr int32_t kTooSlowCode = 1004;
constexpr int32_t kShortCode = 1005;
constexpr int64_t kDefaultLowSpeedLimit = 1024;
constexpr int kDefaultLowSpeedTimeMs = 30000;
constexpr long kMaxSettingMs = 3600000;

// A whole number from the environment within [low, high], else the fallback.
long FromEnvironment(const char* name, long low, long high, long fallback) {
  // Text after the number makes the whole setting invalid: "500" gives 500, while "30s" stops at
  // the "s" and gives the fallback, as does an unset or empty variable.
  const char* text = std::getenv(name);
  if (!text || !*text) return fallback;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  return *end == '\0' && value >= low && value <= high ? value : fallback;
}

// Scheme, host and port: what a redirect may not change.
bool SameOrigin(const QUrl& a, const QUrl& b) {
  const int defaultPort = a.scheme() == "https" ? 443 : 80;
  return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
         a.port(defaultPort) == b.port(defaultPort);
}

}  // namespace

QtHttpClient::QtHttpClient()
    : timeoutMs_(static_cast<int>(
          FromEnvironment("QVUPDATE_HTTP_TIMEOUT_MS", 1, kMaxSettingMs - 1, kDefaultTimeoutMs))),
      lowSpeedLimit_(FromEnvironment("QVUPDATE_HTTP_LOW_SPEED_LIMIT", 0, kMaxFileDownload,
                                     kDefaultLowSpeedLimit)),
      lowSpeedTimeMs_(static_cast<int>(FromEnvironment("QVUPDATE_HTTP_LOW_SPEED_TIME_MS", 1,
                                                       kMaxSettingMs, kDefaultLowSpeedTimeMs))) {
  speedCheck_.setInterval(lowSpeedTimeMs_);
  QObject::connect(&speedCheck_, &QTimer::timeout, [this] { onSpeedCheck(); });
}

const QSslConfiguration& QtHttpClient::sslConfiguration() {
  if (!ssl_) {
    ssl_ = QSslConfiguration::defaultConfiguration();
    if (const char* ca = std::getenv("QVUPDATE_CA_FILE"); ca && *ca) {
      // Added to the system's certificates, not put in their place. A file without readable
      // certificates adds nothing.
      ssl_->addCaCertificates(QSslCertificate::fromPath(QString::fromLocal8Bit(ca)));
    }
    ssl_->setPeerVerifyMode(QSslSocket::VerifyPeer);
  }
  return *ssl_;
}

QtHttpClient::~QtHttpClient() {
  Cancel();
}

void QtHttpClient::Get(const std::string& url, int64_t maxBytes, Handlers handlers) {
  // An unfinished earlier transfer ends here without a call to its handlers, before they are
  // replaced below.
  Cancel();
  handlers_ = std::move(handlers);
  maxBytes_ = maxBytes;
  body_.clear();
  readAt_ = 0;
  abortCode_ = 0;
  abortText_.clear();
  windowBytes_ = 0;
  const QUrl target(QString::fromStdString(url), QUrl::StrictMode);
  if (!target.isValid()) {
    // The error handler runs before Get returns here, so the caller must have its own state ready
    // before calling.
    fail(QNetworkReply::ProtocolUnknownError, "Not a valid web address");
    return;
  }
  // The caller decides whether plain HTTP may be used; nothing but the two web schemes is.
  if (target.scheme() != "https" && target.scheme() != "http") {
    fail(QNetworkReply::ProtocolUnknownError, "Only http and https addresses are fetched");
    return;
  }
  address_ = target;
  QNetworkRequest request(target);
  // Under this policy Qt holds each redirect until redirectAllowed is emitted, which lets
  // onRedirected decide before the new address is asked.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::UserVerifiedRedirectPolicy);
  request.setMaximumRedirectsAllowed(kMaxRedirects);
  request.setSslConfiguration(sslConfiguration());
  request.setTransferTimeout(timeoutMs_);
  reply_ = manager_.get(request);
  QObject::connect(reply_, &QNetworkReply::readyRead, [this] { onReadyRead(); });
  QObject::connect(reply_, &QNetworkReply::finished, [this] { onFinished(); });
  QObject::connect(reply_, &QNetworkReply::redirected,
                   [this](const QUrl& location) { onRedirected(location); });
  // The first period starts with the request, so the time spent connecting and waiting for the
  // headers counts too.
  if (lowSpeedLimit_ > 0) speedCheck_.start();
}

void QtHttpClient::onRedirected(const QUrl& location) {
  if (!reply_) return;
  // The reply may already name the new address: compare with the address that answered.
  const QUrl from = address_;
  const QUrl to = from.resolved(location);
  if (SameOrigin(from, to)) {
    address_ = to;
    emit reply_->redirectAllowed();
    return;
  }
  // Nothing is asked of another host: the configured domain is the only source.
  abortWith(kRedirectCode, "Redirect from " + from.toString().toStdString() + " to " +
                               to.toString().toStdString() +
                               " refused: only the same scheme, host and port are followed");
}

void QtHttpClient::onSpeedCheck() {
  if (!reply_) return;
  // With the defaults this is 1024 * 30000 / 1000 = 30720 bytes for each period of 30 s.
  const int64_t least = lowSpeedLimit_ * lowSpeedTimeMs_ / 1000;
  if (windowBytes_ < least) {
    abortWith(kTooSlowCode, "Transfer too slow: " + std::to_string(windowBytes_) +
                                " bytes received in " + std::to_string(lowSpeedTimeMs_) +
                                " ms, at least " + std::to_string(least) + " expected");
    return;
  }
  // Each period starts again from zero, so a fast start cannot make up for a later stall.
  windowBytes_ = 0;
}

void QtHttpClient::abortWith(int32_t code, const std::string& text) {
  // Code and text are set before abort because finished can be emitted inside that call.
  // onFinished clears reply_, so callers leave reply_ alone afterwards.
  abortCode_ = code;
  abortText_ = text;
  speedCheck_.stop();
  reply_->abort();  // finished follows, which reports the failure
}

void QtHttpClient::onReadyRead() {
  if (!reply_) return;
  const QByteArray part = reply_->readAll();
  body_ += part;
  windowBytes_ += part.size();
  // A body of exactly maxBytes_ is accepted; the first byte beyond it ends the transfer.
  if (body_.size() > maxBytes_) {
    abortWith(kTooLargeCode, "The download is larger than " + std::to_string(maxBytes_) + " bytes");
  }
}

void QtHttpClient::onFinished() {
  QNetworkReply* reply = reply_;
  if (!reply) return;
  // Cleared before any handler runs, so that a handler may start the next Get. The reply itself is
  // deleted later, since this code runs inside its signal.
  reply_ = nullptr;
  reply->deleteLater();
  speedCheck_.stop();
  // Tested first: Qt reports the client's own abort as a cancelled operation, which would
  // otherwise be taken for a stall below.
  if (abortCode_ != 0) {
    body_.clear();
    fail(abortCode_, abortText_);
    return;
  }
  if (reply->isOpen()) body_ += reply->readAll();
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  const QNetworkReply::NetworkError error = reply->error();
  if (status.isValid()) {
    const std::string reason =
        reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().toStdString();
    // Qt reports an HTTP answer of 4xx or 5xx as one of its content or server errors.
    const bool complete =
        error == QNetworkReply::NoError ||
        (error >= QNetworkReply::ContentAccessDenied &&
         error <= QNetworkReply::UnknownContentError) ||
        (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
    // A connection closed before the promised length is a short transfer, not a smaller file.
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    // Content-Length counts the bytes as sent, while body_ may hold them decoded by Qt, so the two
    // are compared only for an answer without encoding.
    const bool encoded = !reply->rawHeader("Content-Encoding").isEmpty();
    if ((complete || error == QNetworkReply::RemoteHostClosedError) && length.isValid() &&
        !encoded && body_.size() < length.toLongLong()) {
      // Taken before body_ is cleared: 600 bytes of a promised 1000 are reported as "600 of 1000".
      const std::string received = std::to_string(body_.size());
      body_.clear();
      fail(kShortCode, "Short transfer: " + received + " of " +
                           std::to_string(length.toLongLong()) + " bytes received");
      return;
    }
    // A 404 arrives here as well: the caller judges the status line and can still read the body.
    if (complete) {
      handlers_.completed(StatusLine(status.toInt(), reason) + "\r\n");
      return;
    }
  }
  if (error == QNetworkReply::RemoteHostClosedError && !status.isValid()) {
    handlers_.completed("");  // the server closed without a response
    return;
  }
  // Only the transfer time-out is left as a cause: abortWith was handled above, and Cancel
  // disconnects the reply before it aborts.
  if (error == QNetworkReply::OperationCanceledError) {
    fail(kStalledCode, "No data received for " + std::to_string(timeoutMs_) + " ms");
    return;
  }
  fail(error, reply->errorString().toStdString());
}

void QtHttpClient::fail(int32_t code, const std::string& text) {
  if (handlers_.error) handlers_.error(code, text);
}

std::string QtHttpClient::ReadBody(size_t maxBytes) {
  // A body of 10 bytes read 4 at a time gives 4, 4 and 2 bytes, then an empty string that marks
  // the end.
  const qsizetype n = std::min<qsizetype>(static_cast<qsizetype>(maxBytes), body_.size() - readAt_);
  std::string chunk(body_.constData() + readAt_, static_cast<size_t>(n));
  readAt_ += n;
  return chunk;
}

void QtHttpClient::Cancel() {
  if (!reply_) return;
  QNetworkReply* reply = reply_;
  reply_ = nullptr;
  speedCheck_.stop();
  // Disconnected before abort, which would otherwise emit finished and call the handlers of a
  // cancelled transfer. The destructor relies on this too.
  reply->disconnect();
  reply->abort();
  reply->deleteLater();
}

}  // namespace qv
