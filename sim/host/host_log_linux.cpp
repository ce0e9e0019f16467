// Standard error written on Linux: write(2) on descriptor 2 until every byte is taken.
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include <spdlog/common.h>

#include "sim/host/host_log.h"

namespace sim {

void WriteStandardError(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(STDERR_FILENO, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // A write that takes nothing and reports nothing is said as a device with no room.
      const int error = written == 0 ? ENOSPC : errno;
      spdlog::spdlog_ex failure("cannot write to standard error", error);
      errno = error;  // the exception's text was made after the call; the reason is the call's
      throw failure;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace sim
