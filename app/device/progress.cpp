#include "progress.h"

#include <algorithm>

namespace qv {

void UpgradeProgress::CountSetupSteps(bool isVersion1, int appFiles, int scripts) {
  stepsDone = 0;
  stepsTotal = isVersion1 ? appFiles + scripts + 6 : 1;
}

double UpgradeProgress::OverallPercent(double stepPercent) const {
  const double p = std::clamp(stepPercent, 0.0, 100.0);
  const double span = stepsTotal - 1;
  // Without counted steps there is nothing to scale into.
  if (span <= 0) return p;
  return 100.0 * (stepsDone + p / 100.0) / span;
}

}  // namespace qv
