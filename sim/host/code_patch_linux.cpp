// WriteCode on Linux: mprotect around a memcpy.
#include "sim/host/code_patch.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

namespace sim {
namespace {

[[noreturn]] void ThrowProtectError(std::uintptr_t start, std::size_t size, int error) {
  throw std::system_error(error, std::generic_category(),
                          fmt::format("mprotect failed for {:#x} (size={}, error={})", start, size,
                                      std::strerror(error)));
}

}  // namespace

void WriteCode(std::uint8_t* target, std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto address = reinterpret_cast<std::uintptr_t>(target);
  // Every page the write touches, also when it crosses a page boundary.
  const std::uintptr_t start = address & ~(page - 1);
  const std::uintptr_t end = (address + bytes.size() + page - 1) & ~(page - 1);
  const std::size_t size = end - start;
  void* pages = reinterpret_cast<void*>(start);

  // Execute stays on while writing: the page may hold the very code doing the write.
  if (mprotect(pages, size, PROT_READ | PROT_WRITE | PROT_EXEC) != 0) {
    ThrowProtectError(start, size, errno);
  }
  std::memcpy(target, bytes.data(), bytes.size());
  if (mprotect(pages, size, PROT_READ | PROT_EXEC) != 0) ThrowProtectError(start, size, errno);
  __builtin___clear_cache(reinterpret_cast<char*>(target),
                          reinterpret_cast<char*>(target + bytes.size()));
}

}  // namespace sim
