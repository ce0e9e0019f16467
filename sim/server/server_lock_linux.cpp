// The server's lock on Linux: flock on the open server folder, which the kernel lets go when the
// process ends, however it ends; the holder's id is read from the kernel's table of locks. The
// record is flocked too, so that a server of an earlier release, which locks only the record, is
// kept out as well.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "sim/server/server_lock.h"

namespace sim {
namespace {

// Closes a descriptor at the end of its scope unless it was released.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// The file's content from its start, at most a little more than an id line; false when it cannot
// be read.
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
    // Longer than any id line: not a record of ours, whatever follows.
    if (content.size() > 32) return true;
  }
}

std::string Problem(const std::filesystem::path& path, const char* doing) {
  return path.string() + ": cannot " + doing + ": " + std::strerror(errno);
}

// The id of the process holding the folder's lock: the kernel's table names it whatever became of
// the record; the record, where the table cannot tell (another file system's device numbers).
std::optional<unsigned long> Holder(int folder, const std::filesystem::path& record) {
  struct stat info {};
  if (fstat(folder, &info) == 0) {
    const Descriptor table(open("/proc/locks", O_RDONLY | O_CLOEXEC));
    std::string text;
    char buffer[4096];
    ssize_t n = 0;
    // The stop signals restart an interrupted read (SA_RESTART); any error ends the table.
    while (table.get() >= 0 && (n = read(table.get(), buffer, sizeof buffer)) > 0) {
      text.append(buffer, static_cast<std::size_t>(n));
    }
    const std::optional<unsigned long> listed =
        LockTableHolder(text, major(info.st_dev), minor(info.st_dev), info.st_ino);
    if (listed) return listed;
  }
  // Never waits on a named pipe put in the record's place (O_NONBLOCK), and pread reads nothing of
  // one.
  const Descriptor file(open(record.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  std::string content;
  bool ours = true;
  if (file.get() < 0 || !ReadAll(file.get(), content)) return std::nullopt;
  return LockHolderId(content, ours);
}

class LinuxLock final : public ServerLock {
 public:
  explicit LinuxLock(int folder) : folder_(folder) {}
  // The server stopped: its record is emptied, if it is still the one this server wrote.
  ~LinuxLock() override {
    std::string content;
    if (record_ >= 0 && ReadAll(record_, content) && content == line_) {
      [[maybe_unused]] const int emptied = ftruncate(record_, 0);
    }
    if (record_ >= 0) close(record_);
    close(folder_);
  }
  LinuxLock(const LinuxLock&) = delete;
  LinuxLock& operator=(const LinuxLock&) = delete;

  bool Record(const std::filesystem::path& record, ServerLockResult& outcome) override;

 private:
  int folder_;
  int record_ = -1;
  std::string line_;
};

bool LinuxLock::Record(const std::filesystem::path& record, ServerLockResult& outcome) {
  Descriptor file(open(record.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (file.get() < 0) {
    outcome.problem = Problem(record, "open it");
    return false;
  }
  struct stat info {};
  if (fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    outcome.problem = record.string() + " is not a regular file, so it was not made by server-sim";
    return false;
  }
  const int locked = flock(file.get(), LOCK_EX | LOCK_NB);
  const int lock_error = errno;  // before the read below can change it
  std::string content;
  const bool read = ReadAll(file.get(), content);
  bool ours = true;
  const std::optional<unsigned long> holder = read ? LockHolderId(content, ours) : std::nullopt;
  if (locked != 0) {
    const bool busy = lock_error == EWOULDBLOCK;
    if (!busy) {
      errno = lock_error;
      outcome.problem = Problem(record, "lock it");
    }
    outcome.held_by_another = busy;
    outcome.holder = holder;
    return false;
  }
  if (!read || !ours) {
    outcome.problem = read ? record.string() +
                                 " holds something else than a process id, so it was "
                                 "not made by server-sim; move it away"
                           : Problem(record, "read it");
    return false;
  }
  // The record is locked as this very file, so its id is written in place, not in a file renamed
  // over it.
  std::string line = std::to_string(CurrentProcessId()) + "\n";
  if (ftruncate(file.get(), 0) != 0 ||
      pwrite(file.get(), line.data(), line.size(), 0) != static_cast<ssize_t>(line.size())) {
    outcome.problem = Problem(record, "write it");
    return false;
  }
  outcome.left_by = holder;
  record_ = file.release();
  line_ = std::move(line);
  return true;
}

}  // namespace

unsigned long CurrentProcessId() { return static_cast<unsigned long>(getpid()); }

ServerLockResult TakeServerLock(const std::filesystem::path& root,
                                const std::filesystem::path& record) {
  ServerLockResult result;
  Descriptor folder(open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) {
    result.problem = Problem(root, "open it");
    return result;
  }
  // LOCK_NB never waits, so no signal can cut it short.
  if (flock(folder.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) {
      result.problem = Problem(root, "lock it");
      return result;
    }
    result.held_by_another = true;
    result.holder = Holder(folder.get(), record);
    return result;
  }
  result.lock = std::make_unique<LinuxLock>(folder.release());
  return result;
}

}  // namespace sim
