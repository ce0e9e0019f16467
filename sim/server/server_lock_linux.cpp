// The server's lock on Linux: flock on the open lock file, which the kernel lets go when the
// process ends, however it ends.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "sim/server/server_lock.h"

namespace sim {
namespace {

class LinuxLock final : public ServerLock {
 public:
  explicit LinuxLock(int fd) : fd_(fd) {}
  ~LinuxLock() override { close(fd_); }
  LinuxLock(const LinuxLock&) = delete;
  LinuxLock& operator=(const LinuxLock&) = delete;

 private:
  int fd_;
};

// The file's whole content, read from its start; false when it cannot be read.
bool ReadAll(int fd, std::string& content) {
  content.clear();
  char buffer[64];
  for (off_t at = 0;;) {
    const ssize_t n = pread(fd, buffer, sizeof buffer, at);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    content.append(buffer, static_cast<std::size_t>(n));
    at += n;
    // Longer than any id line: not a lock file of ours, whatever follows.
    if (content.size() > 32) return true;
  }
}

std::string Problem(const std::filesystem::path& path, const char* doing) {
  return path.string() + ": cannot " + doing + ": " + std::strerror(errno);
}

}  // namespace

unsigned long CurrentProcessId() { return static_cast<unsigned long>(getpid()); }

ServerLockResult TakeServerLock(const std::filesystem::path& path) {
  ServerLockResult result;
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    result.problem = Problem(path, "open it");
    return result;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    result.problem = path.string() + " is not a regular file, so it was not made by server-sim";
    return result;
  }
  // LOCK_NB never waits, so no signal can cut it short.
  const int locked = flock(fd, LOCK_EX | LOCK_NB);
  const int lock_error = errno;  // before the read below can change it
  std::string content;
  const bool read = ReadAll(fd, content);
  bool ours = true;
  const std::optional<unsigned long> holder = read ? LockHolderId(content, ours) : std::nullopt;
  if (locked != 0) {
    const bool busy = lock_error == EWOULDBLOCK;
    if (!busy) {
      errno = lock_error;
      result.problem = Problem(path, "lock it");
    }
    result.held_by_another = busy;
    result.holder = holder;
    close(fd);
    return result;
  }
  if (!read || !ours) {
    result.problem = read ? path.string() +
                                " holds something else than a process id, so it was "
                                "not made by server-sim; move it away"
                          : Problem(path, "read it");
    close(fd);
    return result;
  }
  // The lock is on this very file, so its id is written in place, not in a file renamed over it.
  const std::string line = std::to_string(CurrentProcessId()) + "\n";
  if (ftruncate(fd, 0) != 0 ||
      pwrite(fd, line.data(), line.size(), 0) != static_cast<ssize_t>(line.size())) {
    result.problem = Problem(path, "write it");
    close(fd);
    return result;
  }
  result.lock = std::make_unique<LinuxLock>(fd);
  return result;
}

}  // namespace sim
