// The fixed capacities of the run's event lists, each counting its closing
// EV_END. Every layer that fills or sizes a list takes them from here.
#pragma once

#include "peltrix/settings.h"

namespace peltrix {

inline constexpr int kWorkCapacity = kMaxEventsDefault;  // each channel list and work list
inline constexpr int kConductorCapacity = 1000;  // the conductor list of the first track

// The room of a list that --max-events lets grow and that is full: twice its
// capacity, up to its limit.
inline int grown_capacity(int capacity, int limit) { return capacity > limit / 2 ? limit : capacity * 2; }

}  // namespace peltrix
