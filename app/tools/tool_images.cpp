#include "tool_images.h"

#include <QFile>

#include "app_folders.h"
#include "device_types.h"
#include "pictures.h"
#include "qt_paths.h"
#include "shown_text.h"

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
  const QString drawn = ":/qvtools/icons/" + ui::Latin1(key) + ".svg";
  if (QFile::exists(drawn)) return QIcon(drawn);
  const QPixmap rendered = ui::IconPicture(ui::Latin1(key));
  return rendered.isNull() ? QIcon() : QIcon(rendered);
}

QPixmap TransparentProductPicture(int32_t deviceType) {
  const std::string name = DeviceTypeName(deviceType);
  QPixmap picture;
  if (!name.empty() &&
      picture.load(GraphicsFile("Products/" + ui::Latin1(name) + " Transparent.png"))) {
    return picture;
  }
  picture.load(GraphicsFile("Products/Unknown.png"));
  return picture;
}

}  // namespace qv
