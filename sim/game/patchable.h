// Marks a game function that hooks may patch: PatchRoom NOPs at its entry and no
// interprocedural optimisation, so every caller reaches the entry.
#pragma once

#include <cstddef>

namespace sim {

// Bytes of NOP room at a patchable entry (after an endbr64 when the build adds one). A hook's
// absolute jump takes 14 of them.
inline constexpr std::size_t kPatchRoom = 16;

}  // namespace sim

#if defined(__clang__)
// clang has no noipa; with the function's address taken, noinline keeps its calls real calls.
#define SIM_PATCHABLE_FUNCTION __attribute__((patchable_function_entry(16, 0), noinline, used))
#else
#define SIM_PATCHABLE_FUNCTION __attribute__((patchable_function_entry(16, 0), noipa, used))
#endif
