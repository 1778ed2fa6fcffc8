#include "cli.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <iostream>

#include "app_state.h"
#include "shown_text.h"
#include "signed_files.h"

namespace qv::cli {

std::string CliArgs::value(const std::string& option, const std::string& fallback) const {
  auto it = options.find(option);
  return it == options.end() ? fallback : it->second;
}

std::vector<std::string> CliArgs::values(const std::string& option) const {
  std::vector<std::string> all;
  for (const auto& [name, v] : given) {
    if (name == option) all.push_back(v);
  }
  return all;
}

int Fail(const std::string& message) {
  std::cerr << ShownLines(message);
  return kExitFailure;
}

int UsageError(const CliCommand& command, const std::string& message) {
  std::cerr << "qvtool " << command.name << ": " << message << "\n"
            << "usage: qvtool " << command.name << ' ' << command.usage << '\n';
  return kExitUsage;
}

void PrintJson(const QJsonValue& value) {
  QJsonDocument doc =
      value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
  const QByteArray json = doc.toJson(QJsonDocument::Indented);
  std::fwrite(json.constData(), 1, static_cast<size_t>(json.size()), stdout);
}

QString ToQString(const std::string& s) {
  return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

bool UpdateKeySetting(const CliArgs& args, std::string& setting, std::string& problem) {
  if (args.has("--public-key"))
    return ReadPublicKeyFile(args.value("--public-key"), setting, problem);
  AppState saved;
  SetDefaultSettings(saved);
  LoadSettings(saved);
  setting = saved.WebUpdatePublicKey;
  return true;
}

}  // namespace qv::cli
