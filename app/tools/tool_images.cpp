#include "tool_images.h"

#include <QFile>

#include "pictures.h"
#include "shown_text.h"

// The drawings are linked from a static library: nothing would pull them in unasked.
static void LoadToolIcons() {
  Q_INIT_RESOURCE(tool_icons);
}

namespace qv {
namespace {

// The size the drawings are made for, that of the program's icons.
constexpr QSize kDrawingSize(20, 20);

}  // namespace

QIcon ToolImage(const std::string& key) {
  static const bool loaded = (LoadToolIcons(), true);
  (void)loaded;
  // Drawings and artwork alike keep their own colours on a selected row, on a light tile.
  const QString drawn = ":/qvtools/icons/" + ui::Latin1(key) + ".svg";
  const QPixmap picture =
      QFile::exists(drawn) ? QIcon(drawn).pixmap(kDrawingSize) : ui::IconPicture(ui::Latin1(key));
  return ui::ItemIcon(picture);
}

}  // namespace qv
