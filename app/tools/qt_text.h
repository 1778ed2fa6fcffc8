// The system's 8-bit texts and file paths in Qt widgets: texts are Latin-1 byte for byte, paths
// in the file system's own encoding.
#pragma once

#include <QFile>
#include <QString>
#include <string>

namespace qv {

inline QString FromText(const std::string& text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}
inline std::string ToText(const QString& text) {
  return text.toLatin1().toStdString();
}
inline QString FromPath(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}
inline std::string ToPath(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

}  // namespace qv
