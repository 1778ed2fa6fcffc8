#include "pictures.h"

#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>

#include "app_folders.h"
#include "device_types.h"

// The icons compiled into this static library are registered on first use.
static void InitOwnIcons() {
  static const bool done = [] {
    Q_INIT_RESOURCE(widgets);
    return true;
  }();
  (void)done;
}

namespace qv::ui {
namespace {

// The artwork is PNG, read by the toolkit's own reader: left to guess the format, the image reader
// loads every image plug-in installed to ask each whether it reads the file.
QPixmap ReadPng(const QString& path) {
  QImageReader reader(path, "png");
  reader.setAutoDetectImageFormat(false);
  return QPixmap::fromImage(reader.read());
}

// Pictures are loaded once per key; a missing one is remembered as missing.
QPixmap Cached(const QString& relativePath) {
  static QHash<QString, QPixmap> cache;
  const QString path = QString::fromStdString(GetAppFolder(AppFolderGraphics)) + "/" + relativePath;
  const auto found = cache.constFind(path);
  if (found != cache.constEnd()) return *found;
  QPixmap picture;
  if (QFile::exists(path)) picture = ReadPng(path);
  cache.insert(path, picture);
  return picture;
}

// The dialogs' own icons, drawn in the style of the shared artwork at the icons' 20 px.
QPixmap OwnIcon(const QString& key) {
  QSvgRenderer svg(":/qv/widgets/" + key + ".svg");
  if (!svg.isValid()) return {};
  QPixmap picture(20, 20);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  svg.render(&painter);
  return picture;
}

}  // namespace

QPixmap ProgramPicture() {
  return Cached("qvupdate.png");
}

QPixmap ButtonPicture(const QString& key) {
  return Cached("Buttons/" + key + ".png");
}

QPixmap IconPicture(const QString& key) {
  InitOwnIcons();
  static QHash<QString, QPixmap> own;
  if (QFile::exists(":/qv/widgets/" + key + ".svg")) {
    auto found = own.find(key);
    if (found == own.end()) found = own.insert(key, OwnIcon(key));
    return *found;
  }
  return Cached("Icons/" + key + ".png");
}

QIcon ItemIcon(const QPixmap& picture) {
  if (picture.isNull()) return {};
  // The pictures are drawn in the selection's own blue: on a selected row they stand on a light
  // tile, or only their white details would show.
  QPixmap selected(picture.size());
  selected.setDevicePixelRatio(picture.devicePixelRatio());
  selected.fill(Qt::transparent);
  {
    QPainter painter(&selected);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xFFFFFF));
    const QRectF tile(QPointF(0, 0), picture.deviceIndependentSize());
    painter.drawRoundedRect(tile, 3, 3);
    painter.drawPixmap(0, 0, picture);
  }
  QIcon icon(picture);
  icon.addPixmap(selected, QIcon::Selected, QIcon::Off);
  icon.addPixmap(selected, QIcon::Selected, QIcon::On);
  return icon;
}

QPixmap ProductPicture(int32_t deviceType, bool transparent, QString* key) {
  const std::string model = DeviceTypeName(deviceType);
  QString name = QString::fromStdString(model) + (transparent ? " Transparent" : "");
  QPixmap picture = model.empty() ? QPixmap() : Cached("Products/" + name + ".png");
  if (picture.isNull()) {
    name = "Unknown";
    picture = Cached("Products/Unknown.png");
  }
  if (key) *key = name;
  return picture;
}

QCursor FingerCursor() {
  const QPixmap hand = Cached("Cursors/Finger.png");
  if (hand.isNull()) return QCursor(Qt::PointingHandCursor);
  // The tip of the finger is the hot spot (12, 2 of the 32 px picture).
  return QCursor(hand, hand.width() * 12 / 32, hand.height() * 2 / 32);
}

}  // namespace qv::ui
