// Marks a game function that hooks may patch: 16 bytes of NOP room at its entry (the host's
// sim::kPatchRoom) and no interprocedural optimisation, so every caller reaches the entry.
#pragma once

#if defined(__clang__)
// clang has no noipa; with the function's address taken, noinline keeps its calls real calls.
#define SIM_PATCHABLE_FUNCTION __attribute__((patchable_function_entry(16, 0), noinline, used))
#else
#define SIM_PATCHABLE_FUNCTION __attribute__((patchable_function_entry(16, 0), noipa, used))
#endif
