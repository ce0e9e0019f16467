// Replacing files on Linux: a new file made beside the target with O_EXCL, written, fsync'd and
// closed, the old one kept by link(2), rename(2) over the target, the folder fsync'd after it;
// identity from stat(2). Pending
// names are removed by a handler of the stopping signals, which then raises the signal again.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "tools/level_preview/replace_file.h"
#include "tools/level_preview/replace_file_system.h"

namespace level_preview {
namespace {

namespace fs = std::filesystem;

// As many links as the kernel follows in one name lookup.
constexpr int kMaxLinks = 40;

[[noreturn]] void ThrowErrno(int error) {
  throw file_system::SystemFailure{std::strerror(error),
                                   error == EACCES || error == EPERM || error == EROFS};
}

// `path` with the chain of symbolic links at its end followed, each relative link read from the
// folder of the link: the file a write through `path` reaches, existing or not. Nullopt with
// `error` set when a link cannot be read or the chain is too long.
std::optional<fs::path> FollowLinks(fs::path path, int& error) {
  for (int hops = 0; hops <= kMaxLinks; ++hops) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
    std::error_code read_error;
    const fs::path link = fs::read_symlink(path, read_error);
    if (read_error) {
      error = read_error.value();
      return std::nullopt;
    }
    path = link.is_absolute() ? link : path.parent_path() / link;
  }
  error = ELOOP;
  return std::nullopt;
}

// Writes all of `bytes` to `fd`; false with errno set when a write fails.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// The names a stop must remove, readable from a signal handler: each slot holds a copy of a name
// (owned here) or null. A run has at most two pictures, each with a temporary and a kept name.
constexpr int kWatchedSlots = 8;
std::atomic<char*> watched[kWatchedSlots];
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ};

extern "C" void RemoveWatchedAndStop(int signal_number) {
  const int saved = errno;
  for (std::atomic<char*>& slot : watched) {
    if (const char* name = slot.load()) ::unlink(name);
  }
  // Ended as the signal ends a program: its default action, once this handler returns.
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
  errno = saved;
}

// Sets the handler on each stopping signal, once; a signal the program was started with ignored
// (nohup, trap '' PIPE) stays ignored.
void HandleStops() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    for (const int signal_number : kStopSignals) {
      struct sigaction action {};
      struct sigaction previous {};
      action.sa_handler = RemoveWatchedAndStop;
      sigemptyset(&action.sa_mask);
      for (const int other : kStopSignals) sigaddset(&action.sa_mask, other);
      if (::sigaction(signal_number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
        continue;
      ::sigaction(signal_number, &action, nullptr);
    }
  });
}

void Watch(const fs::path& path) {
  HandleStops();
  char* copy = ::strdup(path.c_str());
  if (copy == nullptr) throw std::bad_alloc();
  for (std::atomic<char*>& slot : watched) {
    char* empty = nullptr;
    if (slot.compare_exchange_strong(empty, copy)) return;
  }
  std::free(copy);
  throw std::logic_error("level-preview: more pending files than watched slots");
}

}  // namespace

namespace file_system {

Examined Examine(const std::string& target) {
  struct stat status {};
  if (::stat(target.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) return {Kind::kFolder, target};
    // A device or a pipe: written to as it is, there being no content of its own to keep.
    if (!S_ISREG(status.st_mode)) return {Kind::kDirect, target};
  }
  int link_error = 0;
  const std::optional<fs::path> followed = FollowLinks(target, link_error);
  if (!followed) ThrowErrno(link_error);
  struct stat file_status {};
  if (::stat(followed->c_str(), &file_status) != 0) return {Kind::kMissing, *followed};
  // No write bit at all counts for the superuser too, whom access(2) lets write anything.
  const bool read_only = (file_status.st_mode & 0222) == 0 ||
                         ::faccessat(AT_FDCWD, followed->c_str(), W_OK, AT_EACCESS) != 0;
  return {Kind::kRegular, *followed, read_only};
}

std::string Shown(const Path& path) { return path.string(); }

Path WriteBeside(const Examined& examined, std::string_view bytes) {
  const fs::path folder = FolderOf(examined.file);
  // A name of its own in the target's folder, so that the rename stays on one file system. The
  // mode is the target's when it exists, the process's default (umask applied) otherwise.
  fs::path temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    temporary = folder / fmt::format(".level-preview-{}-{}.tmp", ::getpid(), attempt);
    // Watched before it exists, so that no stop can leave it behind.
    Watch(temporary);
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      const int error = errno;
      StopWatching(temporary);
      if (error != EEXIST || attempt >= 100) ThrowErrno(error);
    }
  }
  bool done = true;
  int error = 0;
  const auto step = [&](bool succeeded) {
    if (done && !succeeded) {
      done = false;
      error = errno;
    }
  };
  if (examined.kind == Kind::kRegular) {
    struct stat status {};
    step(::stat(examined.file.c_str(), &status) == 0);
    if (done) {
      // Owner and group where the system allows it (the superuser, or a group of the caller's);
      // otherwise the new file is the caller's. Then the mode bits, which a change of owner may
      // have cleared.
      if (::fchown(fd, status.st_uid, status.st_gid) != 0) {
        [[maybe_unused]] const int ignored = ::fchown(fd, static_cast<uid_t>(-1), status.st_gid);
      }
      step(::fchmod(fd, status.st_mode & 07777) == 0);
    }
  }
  if (done) step(WriteAll(fd, bytes));
  if (done) step(::fsync(fd) == 0);
  // Not retried on EINTR: Linux has released the descriptor by then.
  step(::close(fd) == 0);
  if (!done) {
    Remove(temporary);
    ThrowErrno(error);
  }
  return temporary;
}

void WriteDirectly(const Path& file, std::string_view bytes) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) ThrowErrno(errno);
  const bool whole = WriteAll(fd, bytes);
  const int write_error = errno;
  const bool closed = ::close(fd) == 0;
  if (!whole) ThrowErrno(write_error);
  if (!closed) ThrowErrno(errno);
}

Path KeepBeside(const Path& file) {
  const fs::path folder = FolderOf(file);
  for (int attempt = 0;; ++attempt) {
    const fs::path kept = folder / fmt::format(".level-preview-{}-{}.old", ::getpid(), attempt);
    Watch(kept);
    if (::link(file.c_str(), kept.c_str()) == 0) return kept;
    const int error = errno;
    StopWatching(kept);
    if (error != EEXIST || attempt >= 100) ThrowErrno(error);
  }
}

bool LinkAs(const Path& file, const Path& name) {
  Watch(name);
  if (::link(file.c_str(), name.c_str()) == 0) return true;
  const int error = errno;
  StopWatching(name);
  if (error == EEXIST) return false;
  ThrowErrno(error);
}

void FlushFolder(const Path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) ThrowErrno(errno);
  // A file system that cannot flush a folder (EINVAL) keeps no more of it to flush.
  const bool flushed = ::fsync(fd) == 0 || errno == EINVAL;
  const int error = errno;
  ::close(fd);
  if (!flushed) ThrowErrno(error);
}

void Rename(const Path& from, const Path& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) ThrowErrno(errno);
}

bool Remove(const Path& path) {
  errno = 0;  // the reason read below is this call's own
  const bool removed = ::unlink(path.c_str()) == 0 || errno == ENOENT;
  StopWatching(path);
  return removed;
}

void StopWatching(const Path& path) {
  for (std::atomic<char*>& slot : watched) {
    char* name = slot.load();
    if (name != nullptr && path.native() == name && slot.compare_exchange_strong(name, nullptr)) {
      std::free(name);
      return;
    }
  }
}

}  // namespace file_system

std::string_view KeptByReplacement() {
  return "  The new file keeps the old one's mode bits and, where the system allows it, its owner\n"
         "  and group; hard links to the old file keep the old picture.\n";
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat a_status {};
  struct stat b_status {};
  const bool a_exists = ::stat(a.c_str(), &a_status) == 0;
  const bool b_exists = ::stat(b.c_str(), &b_status) == 0;
  if (a_exists || b_exists) {
    return a_exists && b_exists && a_status.st_dev == b_status.st_dev &&
           a_status.st_ino == b_status.st_ino;
  }
  // Neither exists: where a write through each name would create its file.
  const auto resolved = [](const std::string& name) {
    int ignored = 0;
    const fs::path followed = FollowLinks(name, ignored).value_or(fs::path(name));
    std::error_code error;
    const fs::path absolute = fs::weakly_canonical(fs::absolute(followed, error), error);
    return error ? fs::path(name).lexically_normal() : absolute;
  };
  return resolved(a) == resolved(b);
}

std::optional<std::string> StandardStreamOf(const std::string& name) {
  struct stat status {};
  if (::stat(name.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  const std::pair<int, const char*> streams[] = {{STDOUT_FILENO, "standard output"},
                                                 {STDERR_FILENO, "standard error"}};
  for (const auto& [fd, stream] : streams) {
    struct stat stream_status {};
    if (::fstat(fd, &stream_status) == 0 && stream_status.st_dev == status.st_dev &&
        stream_status.st_ino == status.st_ino) {
      return stream;
    }
  }
  return std::nullopt;
}

}  // namespace level_preview
