// The system's 8-bit texts as the dialogs show them (Latin-1), and back.
#pragma once

#include <QString>

#include <string>

namespace qv::ui {

QString Latin1(const std::string& text);
std::string Bytes(const QString& text);
// Text meant for one line (titles, values read from a unit): control characters show as spaces.
QString OneLine(const std::string& text);

}  // namespace qv::ui
