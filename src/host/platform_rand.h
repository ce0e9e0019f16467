// The C runtime's pseudo-random generator as it behaves on the game server's platform.
#pragma once

namespace Platform {

// Largest result of Rand().
inline constexpr int kRandMax = 32767;

// Next result, 0..kRandMax, of the runtime's per-thread generator. Never seeded by plugins; its
// state belongs to the process, so reloading a plugin does not restart the sequence.
int Rand();

}  // namespace Platform
