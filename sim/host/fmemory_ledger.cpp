// The ledger: operator new with explicit alignment, plus a table of live blocks.
#include "sim/host/fmemory_ledger.h"

#include <bit>
#include <new>
#include <stdexcept>

#include <fmt/format.h>

#include "sim/host/host_log.h"

namespace sim {
namespace {

constexpr std::size_t kDefaultAlignment = alignof(std::max_align_t);

}  // namespace

FMemoryLedger::~FMemoryLedger() {
  // Takes no lock, so no other thread may still be using the ledger. Each block is freed with the
  // alignment it was allocated with, as aligned operator delete requires.
  for (const auto& [storage, block] : live_)
    ::operator delete (storage, std::align_val_t{block.alignment});
}

void* FMemoryLedger::Malloc(std::size_t size, std::uint32_t alignment) {
  std::size_t align = alignment == 0 ? kDefaultAlignment : alignment;
  if (!std::has_single_bit(align)) {
    throw std::invalid_argument(
        fmt::format("FMemory.Malloc: alignment {} is not a power of two", alignment));
  }
  // A smaller request is raised, never refused: where the default is 16, asking for 4 gives 16.
  if (align < kDefaultAlignment) align = kDefaultAlignment;
  const std::size_t reserved = size == 0 ? 1 : size;
  void* storage = ::operator new (reserved, std::align_val_t{align});
  std::lock_guard lock(mutex_);
  try {
    // Records the requested size, so a block of size 0 adds nothing to live_bytes. If the table
    // cannot grow, the storage is given back and the counts stay untouched.
    live_.emplace(storage, Block{size, align});
  } catch (...) {
    ::operator delete (storage, std::align_val_t{align});
    throw;
  }
  ++counts_.live_allocations;
  counts_.live_bytes += static_cast<std::int64_t>(size);
  ++counts_.total_allocations;
  if (alignment != 0) ++counts_.aligned_requests;
  return storage;
}

void FMemoryLedger::Free(void* storage) {
  if (storage == nullptr) return;
  std::unique_lock lock(mutex_);
  const auto found = live_.find(storage);
  if (found == live_.end()) {
    lock.unlock();
    log_.Log(spdlog::level::err,
             fmt::format("FMemory.Free: {} was not allocated by FMemory.Malloc or is already freed",
                         storage));
    return;
  }
  const Block block = found->second;
  // The entry goes before the storage does: once freed, the address may be handed to another
  // thread's Malloc, whose emplace would fail to replace a stale entry.
  live_.erase(found);
  --counts_.live_allocations;
  counts_.live_bytes -= static_cast<std::int64_t>(block.size);
  ++counts_.total_frees;
  lock.unlock();
  ::operator delete (storage, std::align_val_t{block.alignment});
}

FMemoryCounts FMemoryLedger::Counts() const {
  std::lock_guard lock(mutex_);
  return counts_;
}

}  // namespace sim
