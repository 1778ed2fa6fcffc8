// The one look of the program's windows: a light window colour, the product blue, the link
// colours, the status colours, and the style that draws the standard controls.
#pragma once

#include <QColor>

class QApplication;
class QWidget;

namespace qv::ui {

inline const QColor kWindowColour{0xF4, 0xF6, 0xF9};  // also the animations' background
inline const QColor kPanelColour{0xFF, 0xFF, 0xFF};
inline const QColor kTextColour{0x1F, 0x2A, 0x3A};
inline const QColor kMutedTextColour{0x5B, 0x66, 0x78};
inline const QColor kRuleColour{0xD3, 0xDA, 0xE5};
inline const QColor kAccentColour{0x3E, 0x5B, 0xA9};
inline const QColor kLinkColour{84, 109, 184};
inline const QColor kLinkHoverColour{213, 45, 31};
inline const QColor kFailureTextColour{255, 0, 0};  // rows of devices in error
inline const QColor kErrorFrameColour{0xFD, 0xF1, 0xEF};
inline const QColor kErrorFrameBorder{0xF0, 0xC4, 0xBE};

// Fusion style with the program's palette, for every window of the application.
void ApplyTheme(QApplication& app);
// Sets one colour for a widget's text.
void SetTextColour(QWidget& widget, const QColor& colour);

}  // namespace qv::ui
