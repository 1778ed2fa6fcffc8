// The device interface through which the controller and the windows see every instrument.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class cls_QVComGeneric;
class clsFirmVersion;
class Prompts;

// What an upgrading device needs of the controller that runs it.
class UpgradeController {
 public:
  virtual ~UpgradeController() = default;
  // Shows the progress; returns true when the user has asked to cancel.
  virtual bool A_ReportUpgradeProgress(const std::string& title, const std::string& operation,
                                       float percentComplete) = 0;
};

class clsQVDevice {
 public:
  virtual ~clsQVDevice() = default;

  virtual int32_t propDeviceStatus(std::string& message) = 0;
  virtual int32_t propDeviceType() = 0;
  virtual std::string propDeviceDescription() = 0;
  virtual std::string propSerialNumber() = 0;
  virtual std::string propUnitID() = 0;
  virtual std::string propCurrentVersions() = 0;
  virtual int32_t propCurrentImageNumber(std::string& releaseType, std::string& versionDisplay) = 0;
  virtual std::string propDeviceIDCode() = 0;
  virtual bool propSelectedForUpdate() = 0;
  virtual void propSelectedForUpdate(bool selected) = 0;
  virtual void AGetGeneralUnitInfo(std::vector<std::string>& labels,
                                   std::vector<std::string>& values) = 0;
  virtual void AGetWarningsAndErrors(std::vector<std::string>& warnings,
                                     std::vector<std::string>& errors) = 0;
  // Takes the channel over (it is open on the unit's port) and identifies the unit.
  virtual void AInitializeCom(std::shared_ptr<cls_QVComGeneric> com) = 0;
  virtual void ASetFirmwareForUpgrade(std::shared_ptr<clsFirmVersion> firmware,
                                      bool isUpToDate) = 0;
  virtual std::shared_ptr<clsFirmVersion> AGetSelectedFirmware() = 0;
  virtual void AUpgradeUnit(UpgradeController* controller, const std::string& settings) = 0;
  virtual bool AVerifyFirmware(std::string& errorMessage) = 0;
};

}  // namespace qv
