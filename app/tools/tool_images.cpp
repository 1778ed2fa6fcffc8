#include "tool_images.h"

#include <QFile>

#include "pictures.h"
#include "shown_text.h"

// The drawings are linked from a static library: nothing would pull them in unasked.
static void LoadToolIcons() {
  Q_INIT_RESOURCE(tool_icons);
}

namespace qv {

QIcon ToolImage(const std::string& key) {
  static const bool loaded = (LoadToolIcons(), true);
  (void)loaded;
  // The selected look is the normal picture: the style's tint for a selected row washes the
  // small drawings out against the highlight.
  QIcon icon;
  const QString drawn = ":/qvtools/icons/" + ui::Latin1(key) + ".svg";
  if (QFile::exists(drawn)) {
    icon.addFile(drawn, {}, QIcon::Normal);
    icon.addFile(drawn, {}, QIcon::Selected);
    return icon;
  }
  const QPixmap rendered = ui::IconPicture(ui::Latin1(key));
  if (rendered.isNull()) return icon;
  icon.addPixmap(rendered, QIcon::Normal);
  icon.addPixmap(rendered, QIcon::Selected);
  return icon;
}

}  // namespace qv
