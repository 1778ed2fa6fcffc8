/*
 * Cuts a text to a pixel width in the label's own font, and clears an outdated tip otherwise.
 */
#include "elided_text.h"

#include <QFontMetrics>
#include <QLabel>

namespace qv::ui {

bool SetElidedText(QLabel& label, const QString& text, int maxWidth) {
  const QString shown = label.fontMetrics().elidedText(text, Qt::ElideRight, maxWidth);
  label.setText(shown);
  const bool cut = shown != text;
  label.setToolTip(cut ? text : QString());
  return cut;
}

}  // namespace qv::ui
