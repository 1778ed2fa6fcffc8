/*
 * Fetches one web resource at a time and reports the outcome through the caller's handlers. Get
 * resets the state and starts a reply; onReadyRead gathers data into body_, and onFinished sorts
 * the end of the transfer into completed or error. The body is held in memory, and the caller
 * takes it in pieces with ReadBody. Cancel ends a transfer without calling a handler.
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

int TimeoutFromEnvironment() {
  const char* text = std::getenv("QVUPDATE_HTTP_TIMEOUT_MS");
  if (!text) return kDefaultTimeoutMs;
  const long ms = std::strtol(text, nullptr, 10);
  // "5000" gives 5 seconds. "abc" parses as 0, and like a negative value or one of 3600000 and
  // above it falls back to 30000, so the environment cannot switch the time-out off.
  return ms > 0 && ms < 3600000 ? static_cast<int>(ms) : kDefaultTimeoutMs;
}

}  // namespace

QtHttpClient::QtHttpClient()
    : ssl_(QSslConfiguration::defaultConfiguration()), timeoutMs_(TimeoutFromEnvironment()) {
  // The file's certificates are added to the default ones, not put in their place. A variable that
  // is set but empty counts as unset.
  if (const char* ca = std::getenv("QVUPDATE_CA_FILE"); ca && *ca) {
    ssl_.addCaCertificates(QSslCertificate::fromPath(QString::fromLocal8Bit(ca)));
  }
  ssl_.setPeerVerifyMode(QSslSocket::VerifyPeer);
}

QtHttpClient::~QtHttpClient() {
  Cancel();
}

void QtHttpClient::Get(const std::string& url, int64_t maxBytes, Handlers handlers) {
  // The previous reply must be gone before the fields are reset, or its late signals would write
  // into the new transfer's body_.
  Cancel();
  handlers_ = std::move(handlers);
  maxBytes_ = maxBytes;
  body_.clear();
  readAt_ = 0;
  tooLarge_ = false;
  const QUrl target(QString::fromStdString(url), QUrl::StrictMode);
  if (!target.isValid()) {
    // This calls the error handler before Get returns, so the caller must be ready for it by then.
    fail(QNetworkReply::ProtocolUnknownError, "Not a valid web address");
    return;
  }
  // The caller decides whether plain HTTP may be used; nothing but the two web schemes is.
  if (target.scheme() != "https" && target.scheme() != "http") {
    fail(QNetworkReply::ProtocolUnknownError, "Only http and https addresses are fetched");
    return;
  }
  QNetworkRequest request(target);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setMaximumRedirectsAllowed(kMaxRedirects);
  request.setSslConfiguration(ssl_);
  request.setTransferTimeout(timeoutMs_);
  reply_ = manager_.get(request);
  QObject::connect(reply_, &QNetworkReply::readyRead, [this] { onReadyRead(); });
  QObject::connect(reply_, &QNetworkReply::finished, [this] { onFinished(); });
}

void QtHttpClient::onReadyRead() {
  if (!reply_) return;
  body_ += reply_->readAll();
  // A body of exactly maxBytes_ passes. The flag is set before abort(), because abort() makes the
  // reply emit finished and onFinished reads the flag to tell this end from a time-out.
  if (body_.size() > maxBytes_) {
    tooLarge_ = true;
    reply_->abort();
  }
}

void QtHttpClient::onFinished() {
  QNetworkReply* reply = reply_;
  if (!reply) return;
  // Cleared before a handler runs, so that a Cancel from there finds nothing to abort. The reply
  // is still emitting its signal, hence deleteLater instead of delete.
  reply_ = nullptr;
  reply->deleteLater();
  if (tooLarge_) {
    body_.clear();
    fail(kTooLargeCode, "The download is larger than " + std::to_string(maxBytes_) + " bytes");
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
    // A 404 counts as a full answer and goes to completed with its code in the status line. A 200
    // whose connection breaks midway has a status too, but its network error leads to fail below.
    if (complete) {
      handlers_.completed(StatusLine(status.toInt(), reason) + "\r\n");
      return;
    }
  }
  if (error == QNetworkReply::RemoteHostClosedError && !status.isValid()) {
    handlers_.completed("");  // the server closed without a response
    return;
  }
  // The size cap has returned above and Cancel disconnects the signals first, so what arrives here
  // as canceled is the transfer time-out.
  if (error == QNetworkReply::OperationCanceledError) {
    fail(kStalledCode, "No data received for " + std::to_string(timeoutMs_) + " ms");
    return;
  }
  fail(error, reply->errorString().toStdString());
}

void QtHttpClient::fail(int32_t code, const std::string& text) {
  if (handlers_.error) handlers_.error(code, text);
}

// Each call continues where the last one stopped: a 10-byte body read with maxBytes 4 gives 4, 4
// and 2 bytes, then an empty string as the end mark.
std::string QtHttpClient::ReadBody(size_t maxBytes) {
  const qsizetype n = std::min<qsizetype>(static_cast<qsizetype>(maxBytes), body_.size() - readAt_);
  std::string chunk(body_.constData() + readAt_, static_cast<size_t>(n));
  readAt_ += n;
  return chunk;
}

void QtHttpClient::Cancel() {
  if (!reply_) return;
  QNetworkReply* reply = reply_;
  reply_ = nullptr;
  // Disconnecting must come before abort(), which would otherwise emit finished and run
  // onFinished.
  reply->disconnect();
  reply->abort();
  reply->deleteLater();
}

}  // namespace qv
