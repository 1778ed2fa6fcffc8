#include "tool_images.h"

#include <QFile>

#include "app_folders.h"
#include "device_types.h"
#include "qt_text.h"

// The drawings are linked from a static library: nothing would pull them in unasked.
static void LoadToolIcons() {
  Q_INIT_RESOURCE(tool_icons);
}

namespace qv {
namespace {

QString GraphicsFile(const QString& relative) {
  return FromPath(GetAppFolder(AppFolderGraphics)) + "/" + relative;
}

}  // namespace

QIcon ToolImage(const std::string& key) {
  static const bool loaded = (LoadToolIcons(), true);
  (void)loaded;
  const QString rendered = GraphicsFile("Icons/" + FromText(key) + ".png");
  if (QFile::exists(rendered)) return QIcon(rendered);
  const QString drawn = ":/qvtools/icons/" + FromText(key) + ".svg";
  return QFile::exists(drawn) ? QIcon(drawn) : QIcon();
}

QPixmap TransparentProductPicture(int32_t deviceType) {
  const std::string name = DeviceTypeName(deviceType);
  QPixmap picture;
  if (!name.empty() &&
      picture.load(GraphicsFile("Products/" + FromText(name) + " Transparent.png"))) {
    return picture;
  }
  picture.load(GraphicsFile("Products/Unknown.png"));
  return picture;
}

}  // namespace qv
