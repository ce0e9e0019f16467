// The host's hooks over the game's patchable functions (ArkApi::GetHooks()).
//
// A hook writes an absolute jump to the detour into the NOP room at the function's entry (after
// an endbr64 when there is one) and hands the plugin the address just past that room, where the
// function's own body starts. Removing it writes back the bytes saved at the first install.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sim {

// The bytes of the NOP room of hookable function `name` as they are now: all NOPs unhooked, the
// jump while hooked. Throws std::logic_error for an unknown name.
std::vector<std::uint8_t> PatchRoomBytes(const std::string& name);

// True when `bytes` is a whole sequence of NOP instructions, as compilers fill patch room: the
// one-byte 0x90 and the multi-byte 0F 1F /0 forms, with 66 and 2E prefixes.
bool IsNopRoom(std::span<const std::uint8_t> bytes);

// The detour installed over `name`, or null.
void* InstalledDetour(const std::string& name);

// Removes, without tracing, every hook installed while `owner` was the current plugin; returns
// their names.
std::vector<std::string> RemoveHooksOwnedBy(const std::string& owner);

}  // namespace sim
