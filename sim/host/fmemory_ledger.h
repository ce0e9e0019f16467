// The game allocator's ledger: what "FMemory.Malloc" handed out and "FMemory.Free" took back, so a
// test can see every block given back and a bad Free is reported instead of corrupting the heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace sim {

class HostLog;

struct FMemoryCounts {
  std::int64_t live_allocations = 0;   // Malloc results not yet freed
  std::int64_t live_bytes = 0;         // their requested sizes, summed
  std::int64_t total_allocations = 0;  // every Malloc since the ledger began
  std::int64_t total_frees = 0;        // every Free of a live block
  // Malloc calls that asked for an alignment of their own rather than the default (0): the game's
  // callers pass 0, so a test can see that a caller asks for nothing else.
  std::int64_t aligned_requests = 0;
};

class FMemoryLedger {
 public:
  // Bad frees are reported through `log`.
  explicit FMemoryLedger(const HostLog& log) : log_(log) {}
  // Gives back whatever is still live: a block a plugin never freed is a leak the counts show, not
  // one of the process.
  ~FMemoryLedger();
  FMemoryLedger(const FMemoryLedger&) = delete;
  FMemoryLedger& operator=(const FMemoryLedger&) = delete;

  // Storage of `size` bytes (at least one is reserved for size 0) aligned to `alignment`; 0 asks
  // for the default alignment. Throws std::invalid_argument for an alignment that is not a power of
  // two and std::bad_alloc when no storage is left.
  void* Malloc(std::size_t size, std::uint32_t alignment);

  // Gives back storage from Malloc. Null is ignored. A pointer the ledger never handed out (or one
  // freed already) is not touched: the host logs an error naming it.
  void Free(void* storage);

  FMemoryCounts Counts() const;

 private:
  struct Block {
    std::size_t size;
    std::size_t alignment;
  };

  const HostLog& log_;
  mutable std::mutex mutex_;
  std::unordered_map<void*, Block> live_;
  FMemoryCounts counts_;
};

}  // namespace sim
