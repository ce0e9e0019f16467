// Test access to the platform generator behind Platform::Rand (src/host/host_extensions.h).
#pragma once

#include <cstdint>

namespace sim {

// The generator's state when a thread starts.
inline constexpr std::uint32_t kRandInitialState = 1;

// State of the calling thread's generator.
std::uint32_t GetRandState();

// Sets the calling thread's state; the next Platform::Rand() advances from it.
void SetRandState(std::uint32_t state);

// Back to the fresh state: the next results are 41, 18467, 6334, ...
inline void ResetRand() { SetRandState(kRandInitialState); }

}  // namespace sim
