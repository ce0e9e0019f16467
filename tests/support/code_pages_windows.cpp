// Fresh pages on Windows: committed VirtualAlloc memory.
#include <windows.h>

#include <system_error>

#include "support/code_pages.h"

namespace qm_test {

std::uint8_t* MapPages(std::size_t size) {
  void* start = VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (start == nullptr) {
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                            "VirtualAlloc");
  }
  return static_cast<std::uint8_t*>(start);
}

void UnmapPages(std::uint8_t* start, std::size_t /*size*/) {
  VirtualFree(start, 0, MEM_RELEASE);  // a release takes the whole allocation, given as size 0
}

unsigned ReadOnlyProtection() { return PAGE_READONLY; }

unsigned ReadExecuteProtection() { return PAGE_EXECUTE_READ; }

}  // namespace qm_test
