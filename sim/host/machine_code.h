// The machine code of a hook: where a patchable function's patch room lies, what fills it, and the
// jump a hook writes there. One implementation per processor (machine_code_<processor>.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace sim {

// Bytes of patch room a hookable function reserves at its entry (the game compiles it with
// patchable_function_entry(16, 0)).
inline constexpr std::size_t kPatchRoom = 16;

// First byte of the patch room of `function`: its entry, or just past an entry instruction that
// must stay in place (x86-64: an endbr64 added by -fcf-protection).
std::uint8_t* PatchRoomOf(void* function);

// True when `bytes` is a whole sequence of no-op instructions, as compilers fill patch room.
bool IsNopRoom(std::span<const std::uint8_t> bytes);

// kPatchRoom bytes that jump to `detour` from anywhere in the address space, padded with no-ops.
std::vector<std::uint8_t> JumpTo(void* detour);

}  // namespace sim
