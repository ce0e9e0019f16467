// Marks a game function that hooks may patch: PatchRoom NOPs at its entry and no
// interprocedural optimisation, so every caller reaches the entry.
#pragma once

#include <cstddef>

namespace sim {

// Bytes of NOP room at a patchable entry (after an endbr64 when the build adds one). A hook's
// absolute jump takes 14 of them.
inline constexpr std::size_t kPatchRoom = 16;

}  // namespace sim

#define SIM_PATCHABLE_FUNCTION __attribute__((patchable_function_entry(16, 0), noipa, used))
