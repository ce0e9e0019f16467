// The game allocator: operator new with explicit alignment, plus a table of live blocks so that a
// test can see every block given back and a bad Free is reported instead of corrupting the heap.
#include "sim/game/fmemory.h"

#include <bit>
#include <mutex>
#include <new>
#include <stdexcept>
#include <unordered_map>

#include <fmt/format.h>

#include "sim/host/host_log.h"

namespace sim {
namespace {

constexpr std::size_t kDefaultAlignment = alignof(std::max_align_t);

struct Block {
  std::size_t size;
  std::size_t alignment;
};

struct Heap {
  std::mutex mutex;
  std::unordered_map<void*, Block> live;
  FMemoryCounts counts;
};

// Never destroyed: plugins may give storage back while the process exits.
Heap& TheHeap() {
  static Heap* heap = new Heap;
  return *heap;
}

}  // namespace

void* FMemoryMalloc(std::size_t size, std::uint32_t alignment) {
  std::size_t align = alignment == 0 ? kDefaultAlignment : alignment;
  if (!std::has_single_bit(align)) {
    throw std::invalid_argument(fmt::format("FMemory.Malloc: alignment {} is not a power of two", alignment));
  }
  if (align < kDefaultAlignment) align = kDefaultAlignment;
  const std::size_t reserved = size == 0 ? 1 : size;
  void* storage = ::operator new(reserved, std::align_val_t{align});
  Heap& heap = TheHeap();
  std::lock_guard lock(heap.mutex);
  try {
    heap.live.emplace(storage, Block{size, align});
  } catch (...) {
    ::operator delete(storage, std::align_val_t{align});
    throw;
  }
  ++heap.counts.live_allocations;
  heap.counts.live_bytes += static_cast<std::int64_t>(size);
  ++heap.counts.total_allocations;
  return storage;
}

void FMemoryFree(void* storage) {
  if (storage == nullptr) return;
  Heap& heap = TheHeap();
  std::unique_lock lock(heap.mutex);
  const auto found = heap.live.find(storage);
  if (found == heap.live.end()) {
    lock.unlock();
    LogHost(spdlog::level::err,
            fmt::format("FMemory.Free: {} was not allocated by FMemory.Malloc or is already freed",
                        storage));
    return;
  }
  const Block block = found->second;
  heap.live.erase(found);
  --heap.counts.live_allocations;
  heap.counts.live_bytes -= static_cast<std::int64_t>(block.size);
  ++heap.counts.total_frees;
  lock.unlock();
  ::operator delete(storage, std::align_val_t{block.alignment});
}

FMemoryCounts GetFMemoryCounts() {
  Heap& heap = TheHeap();
  std::lock_guard lock(heap.mutex);
  return heap.counts;
}

}  // namespace sim
