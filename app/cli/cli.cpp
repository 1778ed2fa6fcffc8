/*
 * Holds what the Qt-based commands share: failure reports and results as JSON on stdout, and the
 * choice of settings and update keys. The JSON failure report adds to the plain one, which still
 * writes stderr and sets the exit code. Nothing is kept between calls, so each call to read the
 * settings loads them again.
 */
#include "cli.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

#include "app_state.h"
#include "signed_files.h"

namespace qv::cli {

int Fail(const std::string& message, bool json) {
  if (json) {
    // Latin-1 maps each byte to one character, so no message fails to convert, and compact JSON
    // escapes line breaks, keeping the object on one line.
    const QByteArray line =
        QJsonDocument(
            QJsonObject{{"error", QString::fromLatin1(message.data(), qsizetype(message.size()))}})
            .toJson(QJsonDocument::Compact) +
        '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fflush(stdout);
  }
  return Fail(message);
}

void PrintJson(const QJsonValue& value) {
  // A value that is neither array nor object prints as an empty object.
  QJsonDocument doc =
      value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
  const QByteArray json = doc.toJson(QJsonDocument::Indented);
  std::fwrite(json.constData(), 1, static_cast<size_t>(json.size()), stdout);
}

AppState SavedSettings() {
  AppState saved;
  SetDefaultSettings(saved);
  LoadSettings(saved);
  return saved;
}

bool UpdateKeySetting(const CliArgs& args, const AppState& saved, std::string& setting,
                      std::string& problem) {
  if (args.has("--public-key"))
    return ReadPublicKeyFile(args.value("--public-key"), setting, problem);
  setting = saved.WebUpdatePublicKey;
  return true;
}

}  // namespace qv::cli
