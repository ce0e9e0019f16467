// Fresh pages for the code-writing tests, and the protections machine code has, in the system's
// own values (PROT_* on Linux, PAGE_* on Windows).
#pragma once

#include <cstddef>
#include <cstdint>

namespace qm_test {

// Maps `size` bytes (a whole number of pages), readable and writable, or throws.
std::uint8_t* MapPages(std::size_t size);
// Gives back what MapPages mapped.
void UnmapPages(std::uint8_t* start, std::size_t size);

unsigned ReadOnlyProtection();
unsigned ReadExecuteProtection();

}  // namespace qm_test
