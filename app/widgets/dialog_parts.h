// Pieces every dialog of this folder is built from: bold headings and the row of picture buttons
// at the bottom right.
#pragma once

#include <QString>

#include <initializer_list>

class QHBoxLayout;
class QLabel;
class QWidget;

namespace qv::ui {

QLabel* Heading(const QString& text);
// The buttons side by side, pushed to the right.
QHBoxLayout* ButtonRow(std::initializer_list<QWidget*> buttons);

}  // namespace qv::ui
