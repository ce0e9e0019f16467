// Replacing files on Linux: a new file made beside the target with O_EXCL, written, fsync'd and
// closed, the old one kept by link(2) (or copied, where it has other names), rename(2) over the
// target, the folder fsync'd after it; identity from stat(2). A handler of the stopping signals
// removes the pending names and puts old files back, then raises the signal again; the signals are
// blocked across each step that changes a name and the handler's list together.
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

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

#include "base/pending_files.h"
#include "base/pending_files_stops.h"
#include "base/pending_files_system.h"

namespace base {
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

// The names a stop acts on. level-preview has one thread: the handler runs on it, between two
// steps, the signals being blocked within each (Step).
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ};
file_system::StopList<char, PATH_MAX> watched;

extern "C" void HandleStopSignal(int signal_number) {
  const int saved = errno;
  watched.Act([](const char* name) { ::unlink(name); },
              [](const char* name, const char* to) { ::rename(name, to); });
  // Ended as the signal ends a program: its default action, once this handler returns.
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
  errno = saved;
}

// Sets the handler on each stopping signal, once; a signal the program was started with ignored
// (nohup, trap '' PIPE) stays ignored. The others are blocked while it runs.
void HandleStops() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    for (const int signal_number : kStopSignals) {
      struct sigaction action {};
      struct sigaction previous {};
      action.sa_handler = HandleStopSignal;
      sigemptyset(&action.sa_mask);
      for (const int other : kStopSignals) sigaddset(&action.sa_mask, other);
      if (::sigaction(signal_number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
        continue;
      ::sigaction(signal_number, &action, nullptr);
    }
  });
}

// The stop signals blocked for the life of the object, so that a stop lands before or after the
// step it spans, never inside it; one that came meanwhile is handled when they are unblocked.
class Step {
 public:
  Step() {
    HandleStops();
    sigset_t stops;
    sigemptyset(&stops);
    for (const int signal_number : kStopSignals) sigaddset(&stops, signal_number);
    ::pthread_sigmask(SIG_BLOCK, &stops, &previous_);
  }
  ~Step() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  Step(const Step&) = delete;
  Step& operator=(const Step&) = delete;

 private:
  sigset_t previous_{};
};

// Lists `path` for removal on a stop, within a Step; false when it does not fit.
[[nodiscard]] bool Watch(const fs::path& path, bool undo = false) {
  return watched.Add(path.native(), undo);
}

// The error of a name the list cannot take: every slot is taken.
constexpr int kNotListed = ENOBUFS;

// Makes a new file at `path` as open(2) with O_CREAT | O_EXCL does, listed for removal in the same
// step: its descriptor, or -1 with errno set.
int CreateListed(const fs::path& path, mode_t mode) {
  const Step step;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  if (!Watch(path)) {
    ::close(fd);
    ::unlink(path.c_str());
    errno = kNotListed;
    return -1;
  }
  return fd;
}

// Makes `name` a hard link of `file`, listed for removal in the same step; false with errno set.
bool LinkListed(const fs::path& file, const fs::path& name) {
  const Step step;
  if (::link(file.c_str(), name.c_str()) != 0) return false;
  if (!Watch(name)) {
    ::unlink(name.c_str());
    errno = kNotListed;
    return false;
  }
  return true;
}

// Gives the file open as `fd` the owner, group and mode bits of `status` where the system allows
// it (the superuser, or a group of the caller's); otherwise it is the caller's. The mode bits come
// last, a change of owner having cleared some. False with errno set when the mode fails.
bool TakeOwnerAndMode(int fd, const struct stat& status) {
  if (::fchown(fd, status.st_uid, status.st_gid) != 0) {
    [[maybe_unused]] const int ignored = ::fchown(fd, static_cast<uid_t>(-1), status.st_gid);
  }
  return ::fchmod(fd, status.st_mode & 07777) == 0;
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
    fd = CreateListed(temporary, 0666);
    if (fd < 0) {
      const int error = errno;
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
    if (done) step(TakeOwnerAndMode(fd, status));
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
    if (LinkListed(file, kept)) return kept;
    const int error = errno;
    if (error != EEXIST || attempt >= 100) ThrowErrno(error);
  }
}

Kept KeepAs(const Path& file, const Path& name) {
  const int in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) ThrowErrno(errno);
  struct stat status {};
  if (::fstat(in, &status) != 0) {
    const int error = errno;
    ::close(in);
    ThrowErrno(error);
  }
  if (status.st_nlink <= 1) {
    ::close(in);
    if (LinkListed(file, name)) return Kept::kLinked;
    if (errno == EEXIST) return Kept::kNameTaken;
    ThrowErrno(errno);
  }
  // Other names share the file: a link would change with them, so the backup is a copy.
  const int out = CreateListed(name, 0600);
  if (out < 0) {
    const int error = errno;
    ::close(in);
    if (error == EEXIST) return Kept::kNameTaken;
    ThrowErrno(error);
  }
  bool done = TakeOwnerAndMode(out, status);
  char block[65536];
  while (done) {
    const ssize_t got = ::read(in, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      done = got == 0;
      break;
    }
    done = WriteAll(out, std::string_view(block, static_cast<std::size_t>(got)));
  }
  if (done) done = ::fsync(out) == 0;
  int error = done ? 0 : errno;
  if (::close(out) != 0 && done) {
    done = false;
    error = errno;
  }
  ::close(in);
  if (!done) {
    Remove(name);
    ThrowErrno(error);
  }
  return Kept::kCopied;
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

void Rename(const Path& from, const Path& to, AfterRename after, const Path& kept) {
  const Step step;
  if (::rename(from.c_str(), to.c_str()) != 0) ThrowErrno(errno);
  watched.Drop(from.native());
  // Each fits: the slot of `from` is free now, and `to` is a name the system took.
  if (after == AfterRename::kRemoveTarget) {
    [[maybe_unused]] const bool listed = Watch(to, true);
  } else if (after == AfterRename::kPutBack) {
    watched.PutBackAs(kept.native(), to.native());
  } else {
    watched.Drop(kept.native());
    if (after == AfterRename::kCommit) watched.Commit();
  }
}

void PutBack(const Path& kept, const Path& target) {
  const Step step;
  if (::rename(kept.c_str(), target.c_str()) != 0) ThrowErrno(errno);
  watched.Drop(kept.native());
}

bool Remove(const Path& path, std::string* reason) {
  const Step step;
  const bool removed = ::unlink(path.c_str()) == 0 || errno == ENOENT;
  if (!removed && reason != nullptr) *reason = std::strerror(errno);
  watched.Drop(path.native());
  return removed;
}

void StopWatching(const Path& path) {
  const Step step;
  watched.Drop(path.native());
}

}  // namespace file_system

std::string_view KeptByReplacement() {
  return "  The new file keeps the old one's mode bits and, where the system allows it, its owner\n"
         "  and group; hard links to the old file keep the old picture. A symbolic link stays: "
         "the\n"
         "  file it points to is replaced, or made where it does not exist yet.\n"
         "  Stopped by SIGINT, SIGTERM or SIGHUP, a run leaves every file as it was (or, once the\n"
         "  last rename is done, every one new) and nothing of its own behind. A size limit\n"
         "  (ulimit -f): with SIGXFSZ at its default the signal ends the run the same way; with\n"
         "  SIGXFSZ ignored the write fails, is said, and the status is 4, the file as it was.\n";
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

}  // namespace base
