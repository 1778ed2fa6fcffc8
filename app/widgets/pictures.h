// The artwork the dialogs show: the pictures rendered into the Graphics folder beside the program,
// looked up by the keys the main window uses ("OK", "OKH", "Warning", "Finger", "QV-3310", ...).
#pragma once

#include <QCursor>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <cstdint>

namespace qv::ui {

// Graphics/qvupdate.png, the program's own picture; null when it is missing.
QPixmap ProgramPicture();
// Graphics/Buttons/<key>.png; a null pixmap when the picture is missing.
QPixmap ButtonPicture(const QString& key);
// Graphics/Icons/<key>.png, or one of the dialogs' own icons ("Error").
QPixmap IconPicture(const QString& key);
// An icon of lists and trees that stays visible on a selected row: there the picture stands on a
// light tile. Null when the picture is.
QIcon ItemIcon(const QPixmap& picture);
// Graphics/Products/<model name>.png of the device type (with " Transparent" before ".png" for its
// transparent form), else Graphics/Products/Unknown.png; the name used goes to key. A null pixmap
// when neither is there.
QPixmap ProductPicture(int32_t deviceType, bool transparent, QString* key = nullptr);
// The pointing hand over links ("Finger"); the toolkit's own hand when the picture is missing.
QCursor FingerCursor();

}  // namespace qv::ui
