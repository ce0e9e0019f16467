// Platform::Rand on Windows: the C runtime's own rand(), its per-thread state the runtime's.
#include "host/host_extensions.h"

#include <cstdlib>

#include "sim/host/rand_state.h"

namespace Platform {

int Rand() { return std::rand(); }

}  // namespace Platform

namespace sim {

// srand sets the runtime's state to the seed as it is, so this is the same state as on Linux.
void SetRandState(std::uint32_t state) { std::srand(state); }

}  // namespace sim
