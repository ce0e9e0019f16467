// Fresh pages on Linux: an anonymous private mapping.
#include <sys/mman.h>

#include <cerrno>
#include <system_error>

#include "support/code_pages.h"

namespace qm_test {

// No file stands behind an anonymous mapping, hence -1 and offset 0, and its bytes start as zero.
std::uint8_t* MapPages(std::size_t size) {
  void* start = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // mmap reports failure with MAP_FAILED, which is not null.
  if (start == MAP_FAILED) throw std::system_error(errno, std::system_category(), "mmap");
  return static_cast<std::uint8_t*>(start);
}

// Needs the size given to MapPages; a smaller one could leave pages mapped.
void UnmapPages(std::uint8_t* start, std::size_t size) { munmap(start, size); }

unsigned ReadOnlyProtection() { return PROT_READ; }

unsigned ReadExecuteProtection() { return PROT_READ | PROT_EXEC; }

}  // namespace qm_test
