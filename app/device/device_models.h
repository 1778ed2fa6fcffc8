// The three model classes. The QV-3310 and QV-4480 are the shared procedure with their
// profiles; the QV-3360 is identified and upgraded in its bootloader.
#pragma once

#include "device_common.h"

namespace qv {

class clsQVDevice3310 final : public clsQVDeviceCommon {
 public:
  explicit clsQVDevice3310(Prompts& prompts) : clsQVDeviceCommon(ProfileQV3310(), prompts) {}
};

class clsQVDevice4480 final : public clsQVDeviceCommon {
 public:
  explicit clsQVDevice4480(Prompts& prompts) : clsQVDeviceCommon(ProfileQV4480(), prompts) {}
};

class clsQVDevice3360 final : public clsQVDeviceCommon {
 public:
  explicit clsQVDevice3360(Prompts& prompts) : clsQVDeviceCommon(ProfileQV3360(), prompts) {}
  void AInitializeCom(std::shared_ptr<cls_QVComGeneric> com) override;

 protected:
  bool LinkFlash(std::string& error) override;

 private:
  // After a restart from the application: polls until the bootloader answers.
  bool CatchBootloaderAfterRestart();
};

// The device object of a device type code (1, 2 or 3); nullptr for any other code. The prompts
// answer the questions an upgrade may ask.
std::unique_ptr<clsQVDeviceCommon> CreateDevice(int32_t deviceType, Prompts& prompts);

}  // namespace qv
