// The artwork the dialogs show: the pictures rendered into the Graphics folder beside the program,
// looked up by the keys the main window uses ("OK", "OKH", "Warning", "Finger", "QV-3310", ...).
#pragma once

#include <QCursor>
#include <QPixmap>
#include <QString>

namespace qv::ui {

// Graphics/Buttons/<key>.png; a null pixmap when the picture is missing.
QPixmap ButtonPicture(const QString& key);
// Graphics/Icons/<key>.png, or one of the dialogs' own icons ("Error").
QPixmap IconPicture(const QString& key);
// The pointing hand over links ("Finger"); the toolkit's own hand when the picture is missing.
QCursor FingerCursor();

}  // namespace qv::ui
