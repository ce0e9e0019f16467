// Writing machine code in place: make the pages writable, copy, give each page its own protection
// back, flush the instruction cache. The system's page calls sit behind one seam, so that tests
// can make each of them fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace sim {

// The page calls WriteCode makes. Protections are the system's own values (PROT_* on Linux,
// PAGE_* on Windows); errors are the system's error codes.
struct PageCalls {
  // The protection the page starting at `page` has now. False with `error` set when it cannot be
  // read.
  bool (*query)(std::uintptr_t page, unsigned& protection, int& error);
  // Gives the pages [start, start + size) `protection`. False with `error` set on failure.
  bool (*protect)(std::uintptr_t start, std::size_t size, unsigned protection, int& error);
};

// The system's own calls, what WriteCode uses unless a test replaced them.
PageCalls SystemPageCalls();

// Replaces the calls WriteCode makes for one scope, and puts the previous ones back after it.
class ScopedPageCalls {
 public:
  explicit ScopedPageCalls(PageCalls calls);
  ~ScopedPageCalls();
  ScopedPageCalls(const ScopedPageCalls&) = delete;
  ScopedPageCalls& operator=(const ScopedPageCalls&) = delete;

 private:
  PageCalls previous_;
};

// Copies `bytes` over the code at `target`. Every page the write touches is made writable (and
// stays executable: it may hold the very code doing the write) for the copy only, then gets back
// the protection it had before; the instruction cache is flushed. Throws std::system_error naming
// the call, the address, the size and the error when a page call fails, and leaves the code as it
// was: a copy whose protection cannot be restored is taken back first, the pages made writable
// again for that. Every page is then given its own protection back, each one tried even when
// another refuses. Only when the pages cannot be made writable again does the copy stay; the
// error then says the code was left changed, and the caller learns what it holds by reading it.
void WriteCode(std::uint8_t* target, std::span<const std::uint8_t> bytes);

namespace os {

// Provided by code_patch_<system>.cpp.
std::size_t PageSize();
bool QueryProtection(std::uintptr_t page, unsigned& protection, int& error);
bool SetProtection(std::uintptr_t start, std::size_t size, unsigned protection, int& error);
// Read, write and execute.
unsigned WritableExecutableProtection();
// The name of the call that changes a protection, for error texts ("mprotect", "VirtualProtect").
const char* ProtectCallName();
// The name of the call that reads one.
const char* QueryCallName();
void FlushInstructionCache(void* start, std::size_t size);

}  // namespace os
}  // namespace sim
