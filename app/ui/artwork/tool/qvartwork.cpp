// Turns the SVG artwork into the pictures the program loads: PNG pictures at their display size,
// the three states of each picture button, and the main window's animations as looping GIFs.
//
//   qvartwork png SOURCE.svg OUT.png WIDTH HEIGHT [ELEMENT-ID]
//   qvartwork button GLYPH.svg LABEL OUTBASE    (OUTBASE.png, OUTBASE + "H.png", OUTBASE + "X.png")
//   qvartwork gif SOURCE.svg OUT.gif WIDTH HEIGHT DELAY-MS
//
// An animation source draws its still parts in the open and each frame in a group
// <g id="frameN" display="none">, N from 1; frame N is the document with that group shown.
#include <QColor>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

#include <algorithm>
#include <cstdio>

#include "gif_writer.h"

namespace {

// The button tiles: one shape, three states.
constexpr int kButtonWidth = 84;
constexpr int kButtonHeight = 68;
constexpr int kGlyphSize = 30;

struct TileStyle {
  QColor fill;
  QColor border;
  QColor label;
  qreal borderWidth;
  bool greyGlyph;
};

const TileStyle kNormal{QColor(0xFFFFFF), QColor(0xC3CCDA), QColor(0x1F2A3A), 1.0, false};
const TileStyle kHover{QColor(0xE6EDFA), QColor(0x546DB8), QColor(0x1F2A3A), 2.0, false};
const TileStyle kDisabled{QColor(0xEEF0F3), QColor(0xD8DCE2), QColor(0xA3A9B2), 1.0, true};

int Fail(const char* what, const QString& detail) {
  std::fprintf(stderr, "qvartwork: %s %s\n", what, qPrintable(detail));
  return 1;
}

QImage Render(QSvgRenderer& svg, int w, int h, const QString& elementId = {}) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  if (elementId.isEmpty()) {
    svg.render(&p);
  } else {
    // The element keeps its place in the document's coordinates.
    const QRectF box = svg.viewBoxF();
    const QRectF bounds =
        svg.transformForElement(elementId).mapRect(svg.boundsOnElement(elementId));
    const qreal sx = w / box.width(), sy = h / box.height();
    svg.render(&p, elementId,
               QRectF((bounds.x() - box.x()) * sx, (bounds.y() - box.y()) * sy, bounds.width() * sx,
                      bounds.height() * sy));
  }
  return image;
}

// Disabled glyphs keep their shape and inner detail, washed out to light greys.
QImage Greyed(const QImage& glyph) {
  QImage out = glyph.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      const int grey = std::min(255, 140 + qGray(line[x]) * 45 / 100);
      line[x] = qRgba(grey, grey, std::min(255, grey + 8), qAlpha(line[x]));
    }
  }
  return out;
}

QImage Tile(const QImage& glyph, const QString& label, const TileStyle& style) {
  QImage image(kButtonWidth, kButtonHeight, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal inset = style.borderWidth / 2 + 0.5;
  const QRectF tile = QRectF(image.rect()).adjusted(inset, inset, -inset, -inset - 1);
  // A soft shadow line under the tile gives it a little lift.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, style.greyGlyph ? 10 : 28));
  p.drawRoundedRect(tile.translated(0, 1.5), 8, 8);
  p.setBrush(style.fill);
  p.setPen(QPen(style.border, style.borderWidth));
  p.drawRoundedRect(tile, 8, 8);
  p.drawImage(QPointF((kButtonWidth - kGlyphSize) / 2.0, 9),
              style.greyGlyph ? Greyed(glyph) : glyph);
  QFont font("DejaVu Sans");
  font.setPixelSize(12);
  font.setBold(true);
  p.setFont(font);
  p.setPen(style.label);
  p.drawText(QRectF(0, 44, kButtonWidth, 16), Qt::AlignCenter, label);
  return image;
}

bool Save(const QImage& image, const QString& path) {
  return image.save(path, "PNG");
}

int Png(const QStringList& a) {
  if (a.size() < 5) return Fail("usage:", "png SOURCE OUT WIDTH HEIGHT [ELEMENT-ID]");
  QSvgRenderer svg(a[1]);
  if (!svg.isValid()) return Fail("cannot read", a[1]);
  const QString element = a.size() > 5 ? a[5] : QString();
  if (!element.isEmpty() && !svg.elementExists(element)) return Fail("no element", element);
  return Save(Render(svg, a[3].toInt(), a[4].toInt(), element), a[2]) ? 0
                                                                      : Fail("cannot write", a[2]);
}

int Button(const QStringList& a) {
  if (a.size() < 4) return Fail("usage:", "button GLYPH LABEL OUTBASE");
  QSvgRenderer svg(a[1]);
  if (!svg.isValid()) return Fail("cannot read", a[1]);
  const QImage glyph = Render(svg, kGlyphSize, kGlyphSize);
  const QString base = a[3];
  if (!Save(Tile(glyph, a[2], kNormal), base + ".png") ||
      !Save(Tile(glyph, a[2], kHover), base + "H.png") ||
      !Save(Tile(glyph, a[2], kDisabled), base + "X.png")) {
    return Fail("cannot write", base);
  }
  return 0;
}

int Gif(const QStringList& a) {
  if (a.size() < 6) return Fail("usage:", "gif SOURCE OUT WIDTH HEIGHT DELAY-MS");
  QFile file(a[1]);
  if (!file.open(QIODevice::ReadOnly)) return Fail("cannot read", a[1]);
  const QByteArray source = file.readAll();
  QList<QImage> frames;
  for (int n = 1;; ++n) {
    const QByteArray hidden = QStringLiteral("id=\"frame%1\" display=\"none\"").arg(n).toUtf8();
    if (!source.contains(hidden)) break;
    QByteArray shown = source;
    shown.replace(hidden, QStringLiteral("id=\"frame%1\"").arg(n).toUtf8());
    QSvgRenderer svg(shown);
    if (!svg.isValid()) return Fail("cannot read", a[1]);
    frames.append(Render(svg, a[3].toInt(), a[4].toInt()));
  }
  if (frames.isEmpty()) return Fail("no frames in", a[1]);
  QFile out(a[2]);
  if (!out.open(QIODevice::WriteOnly) ||
      out.write(qv::art::EncodeAnimatedGif(frames, a[5].toInt())) < 0) {
    return Fail("cannot write", a[2]);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  if (args.isEmpty()) return Fail("usage:", "png|button|gif ...");
  if (args[0] == "png") return Png(args);
  if (args[0] == "button") return Button(args);
  if (args[0] == "gif") return Gif(args);
  return Fail("unknown command", args[0]);
}
