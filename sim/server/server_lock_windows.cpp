// The server's lock on Windows: the server folder held open for adding files and shared for
// reading and deleting only, so that no other server can open it so (listing it, opening the files
// in it and renaming it stay open to everyone); the system closes it when the process ends,
// however it ends. The record is held open for writing and shared for reading only, as a server of
// an earlier release holds it as its lock, so that such a server is kept out as well.
#include <windows.h>

#include <string>
#include <utility>

#include <fmt/format.h>

#include "base/scoped_handle.h"
#include "base/system_error.h"
#include "base/system_text.h"
#include "sim/server/server_lock.h"

namespace sim {
namespace {

using Handle = base::ScopedHandle;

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
  const std::string shown = base::PathForMessage(path);
  return fmt::format("{}: cannot {}: {} (error {})", shown, doing,
                     base::os::ErrorText(static_cast<int>(code), shown), code);
}

// The holder's id, from its record: the holder shares it for reading.
std::optional<unsigned long> Holder(const std::wstring& record) {
  const Handle held(CreateFileW(record.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  std::string content;
  bool ours = true;
  if (!held.valid() || GetFileType(held.get()) != FILE_TYPE_DISK || !ReadAll(held.get(), content))
    return std::nullopt;
  return LockHolderId(content, ours);
}

class WindowsLock final : public ServerLock {
 public:
  explicit WindowsLock(HANDLE folder) : folder_(folder) {}
  // The server stopped: its record is emptied. No one else could write it while it was held.
  ~WindowsLock() override {
    if (record_ != INVALID_HANDLE_VALUE) {
      if (SetFilePointer(record_, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER) {
        SetEndOfFile(record_);
      }
      CloseHandle(record_);
    }
    CloseHandle(folder_);
  }
  WindowsLock(const WindowsLock&) = delete;
  WindowsLock& operator=(const WindowsLock&) = delete;

  bool Record(const std::filesystem::path& record, ServerLockResult& outcome) override;

 private:
  HANDLE folder_;
  HANDLE record_ = INVALID_HANDLE_VALUE;
};

bool WindowsLock::Record(const std::filesystem::path& record, ServerLockResult& outcome) {
  const std::wstring native = base::SystemPath(record);
  Handle file(CreateFileW(native.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                          OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    const DWORD code = GetLastError();
    if (code != ERROR_SHARING_VIOLATION) {
      outcome.problem = Problem(record, "open it", code);
      return false;
    }
    outcome.held_by_another = true;
    outcome.holder = Holder(native);
    return false;
  }
  std::string content;
  bool ours = true;
  const bool read = ReadAll(file.get(), content);
  const std::optional<unsigned long> holder = read ? LockHolderId(content, ours) : std::nullopt;
  if (!read || !ours) {
    outcome.problem = read ? base::PathForMessage(record) +
                                 " holds something else than a process id, so it was not made "
                                 "by server-sim; move it away"
                           : Problem(record, "read it", GetLastError());
    return false;
  }
  // The record is this very open file, so its id is written in place, not in a file renamed over
  // it.
  const std::string line = std::to_string(CurrentProcessId()) + "\n";
  DWORD written = 0;
  OVERLAPPED from_start{};
  if (SetFilePointer(file.get(), 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
      SetEndOfFile(file.get()) == 0 ||
      WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written, &from_start) ==
          0 ||
      written != line.size()) {
    outcome.problem = Problem(record, "write it", GetLastError());
    return false;
  }
  outcome.left_by = holder;
  record_ = file.release();
  return true;
}

}  // namespace

unsigned long CurrentProcessId() { return GetCurrentProcessId(); }

ServerLockResult TakeServerLock(const std::filesystem::path& root,
                                const std::filesystem::path& record) {
  ServerLockResult result;
  // Adding files is what no one else opens a folder for; a second server asks for it unshared.
  Handle folder(CreateFileW(base::SystemPath(root).c_str(), FILE_ADD_FILE,
                            FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!folder.valid()) {
    const DWORD code = GetLastError();
    if (code != ERROR_SHARING_VIOLATION) {
      result.problem = Problem(root, "lock it", code);
      return result;
    }
    result.held_by_another = true;
    result.holder = Holder(base::SystemPath(record));
    return result;
  }
  result.lock = std::make_unique<WindowsLock>(folder.release());
  return result;
}

}  // namespace sim
