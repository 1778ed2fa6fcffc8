// Texts that come from devices or callers can be of any length: a one-line label shows what fits
// in its width, ending in "…", and the whole text as its tip.
#pragma once

#include <QString>

class QLabel;

namespace qv::ui {

// Returns whether the text had to be cut; only a cut text has a tip.
bool SetElidedText(QLabel& label, const QString& text, int maxWidth);

}  // namespace qv::ui
