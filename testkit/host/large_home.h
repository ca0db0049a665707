#pragma once
// A large home for the simulator, built in code: n devices of every device type the home knows,
// spread over the rooms in turn, with n sensors of every sensor kind, n scenes and n timers, and
// one camera per room. Ids are numbers, a device's room_id a text, as in the default fixture;
// the accounts are the default fixture's.
#include <cstddef>
#include <vector>

#include "platform/foundation/value.h"

namespace testkit {

fnd::Value largeHomeFixture(std::size_t perType, int rooms = 20);

// The device types largeHomeFixture lists, in the order it lists them.
const std::vector<int>& largeHomeDeviceTypes();

}  // namespace testkit
