#include "frm_unit_graphics.h"

#include <QDir>
#include <QLabel>

#include "app_folders.h"
#include "device_types.h"

namespace qv::ui {

namespace {

constexpr QSize kProductPictureSize{64, 64};

}  // namespace

frmUnitGraphics::frmUnitGraphics() : size_(kProductPictureSize) {
  const QDir folder(QString::fromStdString(GetAppFolder(AppFolderGraphics)) + "/Products");
  for (const QFileInfo& file : folder.entryInfoList({"*.png"}, QDir::Files | QDir::Readable)) {
    QPixmap picture;
    if (picture.load(file.filePath())) pictures_.insert(file.completeBaseName(), picture);
  }
  const QPixmap unknown = pictures_.value("Unknown");
  if (!unknown.isNull()) size_ = unknown.size();
}

void frmUnitGraphics::A_LoadProductImage(QLabel& control, int32_t deviceType,
                                         bool transparent) const {
  QString key = QString::fromStdString(DeviceTypeName(deviceType));
  if (transparent) key += " Transparent";
  if (!pictures_.contains(key)) key = "Unknown";
  const QPixmap picture = pictures_.value(key);
  if (picture.isNull()) return;
  control.setPixmap(picture);
  control.setProperty("imageKey", key);
}

}  // namespace qv::ui
