// The game's allocator functions over the current host's ledger.
#include "sim/game/fmemory.h"

#include "sim/host/host.h"

namespace sim {

void* FMemoryMalloc(std::size_t size, std::uint32_t alignment) {
  return Host::Current().fmemory().Malloc(size, alignment);
}

void FMemoryFree(void* storage) { Host::Current().fmemory().Free(storage); }

FMemoryCounts GetFMemoryCounts() { return Host::Current().fmemory().Counts(); }

}  // namespace sim
