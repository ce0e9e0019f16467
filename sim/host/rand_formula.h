// The Windows C runtime's rand() as a formula: the Linux build's generator, and the reference the
// Windows build checks its runtime against.
#pragma once

#include <cstdint>

namespace sim {

// The generator's state when a thread starts.
inline constexpr std::uint32_t kRandInitialState = 1;

// The state after one draw. Unsigned arithmetic wraps modulo 2^32, as the runtime's does.
constexpr std::uint32_t NextRandState(std::uint32_t state) { return state * 214013u + 2531011u; }

// The result a draw returns once it has advanced the state to `state`: 0..32767.
constexpr int RandResult(std::uint32_t state) { return static_cast<int>((state >> 16) & 0x7FFFu); }

static_assert(RandResult(NextRandState(kRandInitialState)) == 41);

}  // namespace sim
