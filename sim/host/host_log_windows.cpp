// Standard error written on Windows: WriteFile on the process's standard error handle until every
// byte is taken. A full disk and a pipe closed by its reader are given the errno Linux gives them,
// so that the server says them in the same words; any other error is the system's text.
#include <windows.h>

#include <cerrno>
#include <string>
#include <string_view>

#include <spdlog/common.h>

#include "base/system_error.h"
#include "sim/host/host_log.h"

namespace sim {
namespace {

int ErrnoOf(DWORD code) {
  switch (code) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_NO_DATA:
    case ERROR_BROKEN_PIPE:
    case ERROR_PIPE_NOT_CONNECTED:
      return EPIPE;
    default:
      return 0;
  }
}

}  // namespace

void WriteStandardError(std::string_view bytes) {
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  while (!bytes.empty()) {
    DWORD code = ERROR_INVALID_HANDLE;
    if (error != nullptr && error != INVALID_HANDLE_VALUE) {
      DWORD written = 0;
      const DWORD most = bytes.size() > MAXDWORD ? MAXDWORD : static_cast<DWORD>(bytes.size());
      SetLastError(ERROR_SUCCESS);
      if (WriteFile(error, bytes.data(), most, &written, nullptr) != 0 && written > 0) {
        bytes.remove_prefix(written);
        continue;
      }
      // A write that takes nothing and reports nothing is said as a device with no room.
      code = GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_DISK_FULL;
    }
    const int mapped = ErrnoOf(code);
    spdlog::spdlog_ex failure(mapped != 0 ? std::string("cannot write to standard error")
                                          : base::os::ErrorText(static_cast<int>(code)) +
                                                " (error " + std::to_string(code) + ")");
    errno = mapped;
    throw failure;
  }
}

}  // namespace sim
