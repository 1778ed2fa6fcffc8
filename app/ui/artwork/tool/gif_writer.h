// Animated GIF output, the one animation format Qt's stock image plugins play through QMovie.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRgb>

namespace qv::art {

// One palette of at most 256 colours for all frames: exact when the frames hold that few colours,
// otherwise the most used colours (antialiased edges then take the nearest one).
QList<QRgb> BuildPalette(const QList<QImage>& frames);

// The frames (all of one size) as a looping GIF, each shown for delayMs. Transparency is not kept:
// the frames are drawn on the background they will be shown on.
QByteArray EncodeAnimatedGif(const QList<QImage>& frames, int delayMs);

}  // namespace qv::art
