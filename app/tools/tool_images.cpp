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
  const QString drawn = ":/qvtools/icons/" + ui::Latin1(key) + ".svg";
  if (QFile::exists(drawn)) return QIcon(drawn);
  const QPixmap rendered = ui::IconPicture(ui::Latin1(key));
  return rendered.isNull() ? QIcon() : QIcon(rendered);
}

}  // namespace qv
