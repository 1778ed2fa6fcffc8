// File paths in Qt widgets, in the file system's own encoding (the system's other texts are
// Latin-1: shown_text.h).
#pragma once

#include <QFile>
#include <QString>
#include <string>

namespace qv {

inline QString FromPath(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}
inline std::string ToPath(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

}  // namespace qv
