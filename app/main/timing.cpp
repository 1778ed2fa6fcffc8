#include "timing.h"

#include <limits>

namespace qv {

void A_StartTimer(Clock& clock, double& startMark) {
  startMark = clock.nowMs();
}

int32_t A_ElapsedMs(Clock& clock, double startMark) {
  double diff = static_cast<double>(clock.nowMs()) - startMark;
  if (diff < 0) diff += 4294967296.0;
  if (diff > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(diff);
}

// The loops of the original wait until "more than the duration" has elapsed: one extra tick.
void A_Delay(Clock& clock, int32_t ms) {
  if (ms < 0) ms = 0;
  clock.sleepMs(static_cast<uint32_t>(ms) + 1);
}

void A_DelayYielding(Clock& clock, int32_t ms) {
  if (ms < 0) ms = 0;
  clock.serveFor(static_cast<uint32_t>(ms) + 1, nullptr);
}

}  // namespace qv
