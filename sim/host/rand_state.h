// The platform generator behind Platform::Rand (src/host/host_extensions.h), and tests' access to
// its state.
#pragma once

#include <cstdint>

#include "sim/host/rand_formula.h"

namespace sim {

// Next result, 0..Platform::kRandMax, of the calling thread's generator: what Platform::Rand
// returns.
int PlatformRand();

// Sets the calling thread's state; the next Platform::Rand() advances from it. On Windows this is
// the runtime's srand, whose seed is the state itself; the runtime offers no way to read it back.
void SetRandState(std::uint32_t state);

// Back to the fresh state: the next results are 41, 18467, 6334, ...
inline void ResetRand() { SetRandState(kRandInitialState); }

}  // namespace sim
