// The system's 8-bit text as Qt strings, and back, for the Qt adapters (qvtool's JSON, the
// automation server). The text is Latin-1, byte for byte; a character that Latin-1 lacks has
// no byte of its own and becomes "?" on the way back (see IsLatin1).
#pragma once

#include <QString>
#include <string>

namespace qv {

inline QString ToQString(const std::string& text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string FromQString(const QString& text) {
  const QByteArray bytes = text.toLatin1();
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// Whether every character of text has a Latin-1 byte (none is lost by FromQString).
inline bool IsLatin1(const QString& text) {
  for (const QChar c : text) {
    if (c.unicode() > 0xFF) return false;
  }
  return true;
}

}  // namespace qv
