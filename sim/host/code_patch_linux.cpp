// WriteCode's page calls on Linux: mprotect, and the mapping's protection read from
// /proc/self/maps (mprotect cannot tell what a page had).
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "sim/host/code_patch.h"

namespace sim::os {

std::size_t PageSize() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

bool QueryProtection(std::uintptr_t page, unsigned& protection, int& error) {
  // Opened afresh on each call, because protections change between calls.
  std::FILE* maps = std::fopen("/proc/self/maps", "r");
  if (maps == nullptr) {
    error = errno;
    return false;
  }
  bool found = false;
  char line[512];
  // A line longer than 511 characters arrives in pieces; a piece that does not parse as a range
  // with permissions is skipped.
  while (!found && std::fgets(line, sizeof line, maps) != nullptr) {
    unsigned long low = 0;
    unsigned long high = 0;
    char perms[5] = {};
    if (std::sscanf(line, "%lx-%lx %4s", &low, &high, perms) != 3) continue;
    // The upper bound is exclusive: in a mapping 1000-3000 the page 0x2000 matches, while 0x3000
    // belongs to whatever follows.
    if (page < low || page >= high) continue;
    // For example "r-xp" gives PROT_READ | PROT_EXEC; the fourth character, private or shared,
    // plays no part.
    protection = (perms[0] == 'r' ? PROT_READ : 0u) | (perms[1] == 'w' ? PROT_WRITE : 0u) |
                 (perms[2] == 'x' ? PROT_EXEC : 0u);
    found = true;
  }
  std::fclose(maps);
  if (!found) error = ENOMEM;  // what mprotect says of an unmapped address
  return found;
}

bool SetProtection(std::uintptr_t start, std::size_t size, unsigned protection, int& error) {
  if (mprotect(reinterpret_cast<void*>(start), size, static_cast<int>(protection)) == 0)
    return true;
  // Read at once, before another library call can overwrite errno.
  error = errno;
  return false;
}

unsigned WritableExecutableProtection() { return PROT_READ | PROT_WRITE | PROT_EXEC; }

const char* ProtectCallName() { return "mprotect"; }

const char* QueryCallName() { return "reading /proc/self/maps"; }

void FlushInstructionCache(void* start, std::size_t size) {
  auto* first = static_cast<char*>(start);
  __builtin___clear_cache(first, first + size);
}

}  // namespace sim::os
