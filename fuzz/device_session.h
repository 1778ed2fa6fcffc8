// What the device fuzz target does with a unit, and what its seeds are recorded from: identify it,
// upgrade it with the demo firmware of its model, then verify it.
#pragma once

#include <cstdint>
#include <memory>

namespace qv {
class cls_QVComGeneric;
}

namespace qv::fuzz {

// The channel is open on the unit's port; the program's folders must exist.
void RunDeviceSession(int32_t deviceType, std::shared_ptr<cls_QVComGeneric> com);

}  // namespace qv::fuzz
