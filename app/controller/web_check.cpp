// The check of the maker's web site for newer firmware and a newer release of this program.
#include "controller.h"

namespace qv {

namespace {

constexpr uint32_t kContactPauseMs = 2000;

}  // namespace

void clsQVUpdate::CheckWebForUpdates() {
  mCancelClicked = false;
  DisplayMode(DisplayCheckingWeb);
  Progress("Contacting " + state_.WebUpdateDomain + " ....");
  Title("Checking for Updates");
  clock_.serveFor(kContactPauseMs, nullptr);
}

}  // namespace qv
