// A Windows handle closed at the end of its scope, for the programs' own files and folders.
#pragma once

#include <windows.h>

#include <utility>

namespace base {

// Closes the handle at the end of its scope unless it was released or closed before.
class ScopedHandle {
 public:
  explicit ScopedHandle(HANDLE handle) : handle_(handle) {}
  ~ScopedHandle() {
    if (valid()) CloseHandle(handle_);
  }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  // Gives the handle up, open, to the caller.
  HANDLE release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }
  // Closes it now; false when closing fails.
  bool Close() { return CloseHandle(release()) != 0; }

 private:
  HANDLE handle_;
};

}  // namespace base
