// What the controller tells the update history: the units a search identified, and the start
// and end of each update attempt. The history never stops the work; what it could not keep
// reaches the error log.
#include "controller.h"

namespace qv {

void clsQVUpdate::HistoryAttemptStarted(const DevicePtr& device) {
  if (!env_.history) return;
  const std::string trouble =
      env_.history->AttemptStarted(FactsOf(*device, DevicePort(device.get())));
  if (!trouble.empty()) LogError("Update history", {trouble});
}

void clsQVUpdate::HistoryAttemptFinished(const DevicePtr& device,
                                         const std::vector<std::string>& warnings,
                                         const std::vector<std::string>& errors) {
  if (!env_.history) return;
  const std::string trouble = env_.history->AttemptFinished(
      FactsOf(*device, DevicePort(device.get())), OutcomeOf(*device, warnings, errors));
  if (!trouble.empty()) LogError("Update history", {trouble});
}

void clsQVUpdate::HistoryUnitSeen(const DevicePtr& device) {
  if (!env_.history) return;
  const std::string trouble = env_.history->UnitSeen(FactsOf(*device, DevicePort(device.get())));
  if (!trouble.empty()) LogError("Update history", {trouble});
}

}  // namespace qv
