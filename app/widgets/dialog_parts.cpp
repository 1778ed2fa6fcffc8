/*
 * Builds Qt dialog parts without a parent: the caller owns the returned label or row until it
 * places them in a widget's layout.
 */
#include "dialog_parts.h"

#include <QHBoxLayout>
#include <QLabel>

namespace qv::ui {

QLabel* Heading(const QString& text) {
  auto* heading = new QLabel(text);
  QFont bold = heading->font();
  bold.setBold(true);
  heading->setFont(bold);
  return heading;
}

QHBoxLayout* ButtonRow(std::initializer_list<QWidget*> buttons) {
  auto* row = new QHBoxLayout;
  row->addStretch();
  for (QWidget* button : buttons) row->addWidget(button);
  return row;
}

}  // namespace qv::ui
