// Progress of an upgrade: the boot transfer, each flash file and the finalization are steps,
// and a step's own percentage is scaled into the whole.
#pragma once

#include <string>

namespace qv {

struct UpgradeProgress {
  std::string title;
  std::string operation;
  double stepsTotal = 0;
  double stepsDone = 0;

  // Steps of a version-1 package: its application files and scripts plus six; otherwise one.
  void CountSetupSteps(bool isVersion1, int appFiles, int scripts);
  // Percent of the whole upgrade for a step that is `stepPercent` done (limited to 0..100).
  double OverallPercent(double stepPercent) const;
};

}  // namespace qv
