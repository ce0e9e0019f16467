// Platform::Rand on Windows: the C runtime's own rand(), its per-thread state the runtime's.
#include "sim/host/rand_state.h"

#include <cstdlib>

namespace sim {

int PlatformRand() { return std::rand(); }

// srand sets the runtime's state to the seed as it is, so this is the same state as on Linux.
void SetRandState(std::uint32_t state) { std::srand(state); }

}  // namespace sim
