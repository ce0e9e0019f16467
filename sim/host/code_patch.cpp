// WriteCode's bracket, the same on every system: query, unprotect, copy, restore, flush.
#include "sim/host/code_patch.h"

#include <cstring>
#include <system_error>
#include <vector>

#include <fmt/format.h>

namespace sim {
namespace {

PageCalls& CurrentCalls() {
  static PageCalls calls = SystemPageCalls();
  return calls;
}

[[noreturn]] void ThrowPageError(const char* call, std::uintptr_t start, std::size_t size,
                                 int error) {
  throw std::system_error(error, std::system_category(),
                          fmt::format("{} failed for {:#x} (size={}, error={})", call, start, size,
                                      os::ErrorText(error)));
}

}  // namespace

PageCalls SystemPageCalls() { return {&os::QueryProtection, &os::SetProtection}; }

ScopedPageCalls::ScopedPageCalls(PageCalls calls) : previous_(CurrentCalls()) {
  CurrentCalls() = calls;
}

ScopedPageCalls::~ScopedPageCalls() { CurrentCalls() = previous_; }

void WriteCode(std::uint8_t* target, std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  const PageCalls calls = CurrentCalls();
  const std::size_t page = os::PageSize();
  const auto address = reinterpret_cast<std::uintptr_t>(target);
  // Every page the write touches, also when it crosses a page boundary.
  const std::uintptr_t start = address & ~(page - 1);
  const std::uintptr_t end = (address + bytes.size() + page - 1) & ~(page - 1);
  const std::size_t size = end - start;

  std::vector<unsigned> own;  // each page's protection before the write
  for (std::uintptr_t at = start; at < end; at += page) {
    unsigned protection = 0;
    int error = 0;
    if (!calls.query(at, protection, error)) ThrowPageError(os::QueryCallName(), at, page, error);
    own.push_back(protection);
  }
  int error = 0;
  if (!calls.protect(start, size, os::WritableExecutableProtection(), error)) {
    ThrowPageError(os::ProtectCallName(), start, size, error);
  }
  std::vector<std::uint8_t> before(target, target + bytes.size());
  std::memcpy(target, bytes.data(), bytes.size());

  const auto restore = [&](int& failure) {
    for (std::size_t i = 0; i < own.size(); ++i) {
      if (!calls.protect(start + i * page, page, own[i], failure)) return start + i * page;
    }
    return std::uintptr_t{0};
  };
  if (const std::uintptr_t failed = restore(error); failed != 0) {
    // The pages are still writable: take the copy back, so no change is left that the caller
    // cannot know of, and try once more to leave the pages as they were.
    std::memcpy(target, before.data(), before.size());
    os::FlushInstructionCache(target, bytes.size());
    int ignored = 0;
    restore(ignored);
    ThrowPageError(os::ProtectCallName(), failed, page, error);
  }
  os::FlushInstructionCache(target, bytes.size());
}

}  // namespace sim
