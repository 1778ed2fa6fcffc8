// Millisecond timing functions on the injected clock.
#pragma once

#include <cstdint>

#include "clock.h"

namespace qv {

// Stores the current tick count as an unsigned 32-bit value.
void A_StartTimer(Clock& clock, double& startMark);
// Current tick minus the start mark, tolerating one wrap of the counter.
int32_t A_ElapsedMs(Clock& clock, double startMark);
// Pauses for the duration without serving events (received bytes wait in the transport).
void A_Delay(Clock& clock, int32_t ms);
// Pauses for the duration while serving the event loop.
void A_DelayYielding(Clock& clock, int32_t ms);

}  // namespace qv
