/*
 * Takes the reported picture size once, from the unknown-device picture, then fills callers'
 * labels on request without keeping them.
 */
#include "frm_unit_graphics.h"

#include <QLabel>

#include "device_types.h"
#include "pictures.h"

namespace qv::ui {

namespace {

constexpr QSize kProductPictureSize{64, 64};

}  // namespace

frmUnitGraphics::frmUnitGraphics() : size_(kProductPictureSize) {
  const QPixmap unknown = ProductPicture(kDeviceUnknown, false);
  // A null pixmap measures 0 by 0, so the 64 by 64 default stays.
  if (!unknown.isNull()) size_ = unknown.size();
}

void frmUnitGraphics::A_LoadProductImage(QLabel& control, int32_t deviceType,
                                         bool transparent) const {
  QString key;
  const QPixmap picture = ProductPicture(deviceType, transparent, &key);
  // Returning before either setter keeps the label's old picture and key paired.
  if (picture.isNull()) return;
  control.setPixmap(picture);
  control.setProperty("imageKey", key);
}

}  // namespace qv::ui
