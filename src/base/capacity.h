// The fixed capacities of the run's event lists, each counting its closing
// EV_END. Every layer that fills or sizes a list takes them from here.
#pragma once

namespace peltrix {

inline constexpr int kWorkCapacity = 10000;      // each channel list and work list
inline constexpr int kConductorCapacity = 1000;  // the conductor list of the first track

}  // namespace peltrix
