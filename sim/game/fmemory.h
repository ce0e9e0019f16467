// The stand-in game's allocator, "FMemory.Malloc" / "FMemory.Free", which counts what is live.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sim {

struct FMemoryCounts {
  std::int64_t live_allocations = 0;   // Malloc results not yet freed
  std::int64_t live_bytes = 0;         // their requested sizes, summed
  std::int64_t total_allocations = 0;  // every Malloc since the process started
  std::int64_t total_frees = 0;        // every Free of a live block
};

// Storage of `size` bytes (at least one is reserved for size 0) aligned to `alignment`; 0 asks
// for the default alignment. Throws std::invalid_argument for an alignment that is not a power of
// two and std::bad_alloc when no storage is left.
void* FMemoryMalloc(std::size_t size, std::uint32_t alignment);

// Gives back storage from FMemoryMalloc. Null is ignored. A pointer FMemory never handed out (or
// one freed already) is not touched: the host logs an error naming it.
void FMemoryFree(void* storage);

FMemoryCounts GetFMemoryCounts();

}  // namespace sim
