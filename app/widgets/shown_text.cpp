/*
 * Maps 8-bit text to QString and back, one character per byte.
 */
#include "shown_text.h"

namespace qv::ui {

QString Latin1(const std::string& text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

std::string Bytes(const QString& text) {
  return text.toLatin1().toStdString();
}

QString OneLine(const std::string& text) {
  QString line = Latin1(text);
  for (QChar& c : line) {
    // The length is kept: "a\r\nb" shows two spaces between the letters.
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) c = u' ';
  }
  return line;
}

}  // namespace qv::ui
