// Writing machine code in place: the one platform seam of the hooks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace sim {

// Copies `bytes` over the code at `target`: makes the page(s) under it writable for the copy
// only, restores read+execute, and flushes the instruction cache. Throws std::system_error
// naming the call, the address, the size and the error when the protection cannot be changed.
void WriteCode(std::uint8_t* target, std::span<const std::uint8_t> bytes);

}  // namespace sim
