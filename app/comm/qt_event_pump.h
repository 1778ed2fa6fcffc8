// The event loop behind the real clock's waits: serves Qt's events, sleeping in the kernel until
// one arrives or the wait's deadline passes.
#pragma once

#include "clock.h"

namespace qv {

class QtEventPump final : public EventPump {
 public:
  void processEvents(uint32_t maxWaitMs) override;
};

}  // namespace qv
