// WriteCode's bracket, the same on every system: query, unprotect, copy, flush, restore, and on a
// refused restore take the copy back.
#include "sim/host/code_patch.h"

#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "base/system_error.h"

namespace sim {
namespace {

PageCalls& CurrentCalls() {
  static PageCalls calls = SystemPageCalls();
  return calls;
}

std::string PageError(const char* call, std::uintptr_t start, std::size_t size, int error) {
  return fmt::format("{} failed for {:#x} (size={}, error={})", call, start, size,
                     base::os::ErrorText(error));
}

[[noreturn]] void ThrowPageError(const char* call, std::uintptr_t start, std::size_t size,
                                 int error) {
  throw std::system_error(error, std::system_category(), PageError(call, start, size, error));
}

// A refused page call: which pages it was for, and the system's error.
struct Refusal {
  std::uintptr_t start = 0;
  std::size_t size = 0;
  int error = 0;
};

// Gives every page from `start` on its own protection `own[i]`, also after a page refused it, so
// that one refusal leaves no other page writable. The first refusal, if any, is kept.
std::optional<Refusal> GiveBack(const PageCalls& calls, std::uintptr_t start, std::size_t page,
                                const std::vector<unsigned>& own) {
  std::optional<Refusal> first;
  for (std::size_t i = 0; i < own.size(); ++i) {
    int error = 0;
    if (!calls.protect(start + i * page, page, own[i], error) && !first) {
      first = Refusal{start + i * page, page, error};
    }
  }
  return first;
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
  // Copied before the pages are opened, so that nothing can fail between opening and closing them.
  const std::vector<std::uint8_t> before(target, target + bytes.size());
  int error = 0;
  if (!calls.protect(start, size, os::WritableExecutableProtection(), error)) {
    // A refused call may have changed some of the pages before it stopped (mprotect does).
    GiveBack(calls, start, page, own);
    ThrowPageError(os::ProtectCallName(), start, size, error);
  }
  std::memcpy(target, bytes.data(), bytes.size());
  os::FlushInstructionCache(target, bytes.size());
  const std::optional<Refusal> refused = GiveBack(calls, start, page, own);
  if (!refused) return;

  // Take the copy back, so that no change is left that the caller does not know of. The pages
  // given back before the refusal may not be writable any more (a patch room after an endbr64
  // near a page's end spans two pages): the whole range is made writable again first.
  if (!calls.protect(start, size, os::WritableExecutableProtection(), error)) {
    GiveBack(calls, start, page, own);
    throw std::system_error(
        refused->error, std::system_category(),
        fmt::format("{}; {} making the pages writable again to take the write back: the code at "
                    "{:#x} (size={}) is left changed",
                    PageError(os::ProtectCallName(), refused->start, refused->size, refused->error),
                    PageError(os::ProtectCallName(), start, size, error), address, bytes.size()));
  }
  std::memcpy(target, before.data(), before.size());
  os::FlushInstructionCache(target, bytes.size());
  GiveBack(calls, start, page, own);
  ThrowPageError(os::ProtectCallName(), refused->start, refused->size, refused->error);
}

}  // namespace sim
