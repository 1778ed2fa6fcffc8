// A device object talking to one emulated instrument on COM3, on virtual time, with the
// program's folders in a temporary folder.
#pragma once

#include <memory>
#include <string>

#include "app_folders.h"
#include "clock.h"
#include "com_generic.h"
#include "device_models.h"
#include "instrument.h"
#include "prompts.h"
#include "sim_serial.h"
#include "temp_dir.h"

namespace qv::test {

class EmulatedUnitTest : public AppFoldersTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Plugs in a unit with this configuration and opens the channel the device search would.
  void Plug(sim::InstrumentConfig config);
  // Creates the device of the unit's model and identifies the unit.
  clsQVDeviceCommon& Identify(sim::InstrumentConfig config);
  // Ends the device object (the unit returns to normal operation).
  void EndDevice() { device_.reset(); }
  std::string BackupPath(const std::string& unitId) const;
  // The unit's calibration file as the emulator holds it, in the text form of disk files.
  std::string CalibrationTextForm();
  bool UnitHeard(const std::string& command) const;

  VirtualClock clock_;
  ScriptedPrompts prompts_;
  std::unique_ptr<sim::Instrument> unit_;
  std::unique_ptr<sim::SimPortProvider> ports_;
  std::shared_ptr<cls_QVComGeneric> com_;
  std::unique_ptr<clsQVDeviceCommon> device_;
};

}  // namespace qv::test
