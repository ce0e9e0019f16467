// WriteCode's page calls on Windows: VirtualQuery, VirtualProtect and FlushInstructionCache.
#include <windows.h>

#include "sim/host/code_patch.h"

namespace sim::os {

std::size_t PageSize() {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwPageSize;
}

bool QueryProtection(std::uintptr_t page, unsigned& protection, int& error) {
  MEMORY_BASIC_INFORMATION region;
  if (VirtualQuery(reinterpret_cast<const void*>(page), &region, sizeof region) == 0) {
    error = static_cast<int>(GetLastError());
    return false;
  }
  if (region.State != MEM_COMMIT) {
    error = ERROR_INVALID_ADDRESS;  // what VirtualProtect says of memory that is not committed
    return false;
  }
  protection = region.Protect;
  return true;
}

bool SetProtection(std::uintptr_t start, std::size_t size, unsigned protection, int& error) {
  DWORD previous = 0;  // VirtualProtect fails without somewhere to put it
  if (VirtualProtect(reinterpret_cast<void*>(start), size, protection, &previous) != 0) return true;
  error = static_cast<int>(GetLastError());
  return false;
}

unsigned WritableExecutableProtection() { return PAGE_EXECUTE_READWRITE; }

const char* ProtectCallName() { return "VirtualProtect"; }

const char* QueryCallName() { return "VirtualQuery"; }

void FlushInstructionCache(void* start, std::size_t size) {
  // Cannot fail for the current process and memory it has just written.
  ::FlushInstructionCache(GetCurrentProcess(), start, size);
}

}  // namespace sim::os
