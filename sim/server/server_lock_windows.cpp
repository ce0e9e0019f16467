// The server's lock on Windows: the lock file held open for writing and shared for reading only,
// so that no other server can open it to write; the system closes it when the process ends,
// however it ends.
#include <windows.h>

#include <string>

#include <fmt/format.h>

#include "sim/server/server_lock.h"
#include "sim/text/system_error.h"
#include "sim/text/system_text.h"

namespace sim {
namespace {

class WindowsLock final : public ServerLock {
 public:
  explicit WindowsLock(HANDLE file) : file_(file) {}
  ~WindowsLock() override { CloseHandle(file_); }
  WindowsLock(const WindowsLock&) = delete;
  WindowsLock& operator=(const WindowsLock&) = delete;

 private:
  HANDLE file_;
};

// The file's content from its start (at most a little more than an id line); false when it
// cannot be read.
bool ReadAll(HANDLE file, std::string& content) {
  content.clear();
  char buffer[64];
  DWORD count = 0;
  OVERLAPPED from_start{};
  if (ReadFile(file, buffer, sizeof buffer, &count, &from_start) == 0) {
    return GetLastError() == ERROR_HANDLE_EOF;
  }
  content.assign(buffer, count);
  return true;
}

std::string Problem(const std::filesystem::path& path, const char* doing, DWORD code) {
  const std::string shown = PathForMessage(path);
  return fmt::format("{}: cannot {}: {} (error {})", shown, doing,
                     os::ErrorText(static_cast<int>(code), shown), code);
}

}  // namespace

unsigned long CurrentProcessId() { return GetCurrentProcessId(); }

ServerLockResult TakeServerLock(const std::filesystem::path& path) {
  ServerLockResult result;
  const std::wstring native = SystemPath(path);
  const HANDLE file = CreateFileW(native.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code != ERROR_SHARING_VIOLATION) {
      result.problem = Problem(path, "open it", code);
      return result;
    }
    // Held: the holder shares it for reading, so its id can be read.
    result.held_by_another = true;
    const HANDLE held = CreateFileW(native.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held != INVALID_HANDLE_VALUE) {
      std::string content;
      bool ours = true;
      if (ReadAll(held, content)) result.holder = LockHolderId(content, ours);
      CloseHandle(held);
    }
    return result;
  }
  std::string content;
  bool ours = true;
  const bool read = ReadAll(file, content);
  if (read) LockHolderId(content, ours);
  if (!read || !ours) {
    result.problem = read ? PathForMessage(path) +
                                " holds something else than a process id, so it was not made by "
                                "server-sim; move it away"
                          : Problem(path, "read it", GetLastError());
    CloseHandle(file);
    return result;
  }
  // The lock is this very open file, so its id is written in place, not in a file renamed over
  // it.
  const std::string line = std::to_string(CurrentProcessId()) + "\n";
  DWORD written = 0;
  OVERLAPPED from_start{};
  if (SetFilePointer(file, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
      SetEndOfFile(file) == 0 ||
      WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, &from_start) == 0 ||
      written != line.size()) {
    result.problem = Problem(path, "write it", GetLastError());
    CloseHandle(file);
    return result;
  }
  result.lock = std::make_unique<WindowsLock>(file);
  return result;
}

}  // namespace sim
