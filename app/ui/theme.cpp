/*
 * Gives the application one style and palette, and recolours the text of single widgets on
 * request.
 */
#include "theme.h"

#include <QApplication>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

namespace qv::ui {

void ApplyTheme(QApplication& app) {
  // create returns null when the style is not available; the application then keeps its current
  // style.
  if (QStyle* fusion = QStyleFactory::create("Fusion")) app.setStyle(fusion);
  // Taken after the style is set, so roles not listed below keep that style's own colours.
  QPalette palette = app.style()->standardPalette();
  palette.setColor(QPalette::Window, kWindowColour);
  palette.setColor(QPalette::WindowText, kTextColour);
  palette.setColor(QPalette::Text, kTextColour);
  palette.setColor(QPalette::ButtonText, kTextColour);
  palette.setColor(QPalette::Base, kPanelColour);
  palette.setColor(QPalette::Highlight, kAccentColour);
  palette.setColor(QPalette::Link, kLinkColour);
  palette.setColor(QPalette::ToolTipBase, kPanelColour);
  palette.setColor(QPalette::ToolTipText, kTextColour);
  app.setPalette(palette);
}

// Sets both roles because labels draw with WindowText and entry fields with Text; the widget's
// other colours stay.
void SetTextColour(QWidget& widget, const QColor& colour) {
  QPalette palette = widget.palette();
  palette.setColor(QPalette::WindowText, colour);
  palette.setColor(QPalette::Text, colour);
  widget.setPalette(palette);
}

}  // namespace qv::ui
