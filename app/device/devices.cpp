/*
 * Maps a numeric device type code to a newly created model object owned by the caller, passing the
 * prompts through.
 */
#include "device_models.h"

namespace qv {

std::unique_ptr<clsQVDeviceCommon> CreateDevice(int32_t deviceType, Prompts& prompts) {
  switch (deviceType) {
    case 1:
      return std::make_unique<clsQVDevice3310>(prompts);
    case 2:
      return std::make_unique<clsQVDevice4480>(prompts);
    case 3:
      return std::make_unique<clsQVDevice3360>(prompts);
    default:
      return nullptr;
  }
}

}  // namespace qv
