// The stand-in game's allocator, "FMemory.Malloc" / "FMemory.Free", kept in the current host's
// ledger.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/host/fmemory_ledger.h"

namespace sim {

// FMemoryLedger::Malloc and Free of the current host: the functions published to plugins.
void* FMemoryMalloc(std::size_t size, std::uint32_t alignment);
void FMemoryFree(void* storage);

// The current host's counts.
FMemoryCounts GetFMemoryCounts();

}  // namespace sim
