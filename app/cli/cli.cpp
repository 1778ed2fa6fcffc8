#include "cli.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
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

namespace {

bool IsOptionChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

std::vector<std::string> KnownOptions(const CliCommand& command) {
  std::vector<std::string> known;
  const std::string& usage = command.usage;
  for (size_t at = usage.find("--"); at != std::string::npos; at = usage.find("--", at + 2)) {
    size_t end = at + 2;
    while (end < usage.size() && IsOptionChar(usage[end])) ++end;
    std::string option = usage.substr(at, end - at);
    if (option.size() > 2 && std::find(known.begin(), known.end(), option) == known.end()) {
      known.push_back(std::move(option));
    }
    at = end - 2;
  }
  return known;
}

std::string NearestOption(const CliCommand& command, const std::string& option) {
  std::string nearest;
  size_t best = option.size() / 2 + 1;  // further off than that is another word
  for (const auto& known : KnownOptions(command)) {
    if (const size_t d = EditDistance(option, known); d < best) {
      best = d;
      nearest = known;
    }
  }
  return nearest;
}

bool ParseArguments(const CliCommand& command, const std::vector<std::string>& args, size_t first,
                    CliArgs& parsed, std::string& problem) {
  const auto known = KnownOptions(command);
  for (size_t i = first; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      problem.clear();
      return false;
    }
    if (!a.starts_with("--")) {
      parsed.positional.push_back(a);
      continue;
    }
    const size_t eq = a.find('=');
    const std::string name = a.substr(0, eq);
    const bool takesValue =
        std::count(command.valueOptions.begin(), command.valueOptions.end(), name) > 0;
    if (std::find(known.begin(), known.end(), name) == known.end() && !takesValue) {
      const std::string nearest = NearestOption(command, name);
      problem =
          "unknown option " + name + (nearest.empty() ? "" : "; did you mean " + nearest + "?");
      return false;
    }
    std::string value;
    if (eq != std::string::npos) {
      if (!takesValue) {
        problem = "option " + name + " takes no value";
        return false;
      }
      value = a.substr(eq + 1);
    } else if (takesValue) {
      // An option in the place of the value means the value was left out.
      if (i + 1 >= args.size() || args[i + 1].starts_with("--")) {
        problem = "option " + name + " needs a value";
        return false;
      }
      value = args[++i];
    }
    parsed.options[name] = value;
    parsed.given.emplace_back(name, value);
  }
  return true;
}

int Fail(const std::string& message) {
  std::cerr << ShownLines(message);
  return kExitFailure;
}

int Fail(const std::string& message, bool json) {
  if (json) {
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
