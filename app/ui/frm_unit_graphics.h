// frmUnitGraphics: the hidden store of product pictures, keyed by model name ("QV-3310", ...,
// each also with " Transparent", and "Unknown"), handing out the picture for a device type. The
// pictures themselves are loaded once by the artwork look-up that the other windows share.
#pragma once

#include <QObject>
#include <QSize>
#include <cstdint>

#include "views.h"

class QLabel;

namespace qv::ui {

class frmUnitGraphics final : public QObject, public UnitGraphicsView {
  Q_OBJECT

 public:
  frmUnitGraphics();

  // Sets the control's picture to the device type's model picture; a type without one gets
  // "Unknown"; without that too the control is left as it was. The key used is kept in the
  // control's "imageKey" property.
  void A_LoadProductImage(QLabel& control, int32_t deviceType, bool transparent) const;
  int16_t prop_ImageWidth() const { return static_cast<int16_t>(size_.width()); }
  int16_t prop_ImageHeight() const { return static_cast<int16_t>(size_.height()); }

 private:
  QSize size_;
};

}  // namespace qv::ui
