// Replacing a file on Linux: a new file created beside it with O_EXCL, written whole, closed, then
// rename(2) over the target; file identity from stat(2).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "tools/level_preview/replace_file.h"

namespace level_preview {
namespace {

namespace fs = std::filesystem;

// As many links as the kernel follows in one name lookup.
constexpr int kMaxLinks = 40;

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

// Closes `fd`; false with errno set when the close reports a failed write. Not retried on EINTR:
// Linux has released the descriptor by then.
bool Close(int fd) { return ::close(fd) == 0; }

}  // namespace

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

PendingFile::PendingFile(const std::string& target, std::string_view bytes) : target_(target) {
  struct stat status {};
  const bool exists = ::stat(target.c_str(), &status) == 0;
  if (exists && S_ISDIR(status.st_mode)) Fail(std::strerror(EISDIR));
  if (exists && !S_ISREG(status.st_mode)) {
    // A device or a pipe: written to as it is, there being no content of its own to keep.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) Fail(std::strerror(errno));
    const bool whole = WriteAll(fd, bytes);
    const int write_error = errno;
    const bool closed = Close(fd);
    if (!whole) Fail(std::strerror(write_error));
    if (!closed) Fail(std::strerror(errno));
    return;
  }

  int link_error = 0;
  const std::optional<fs::path> followed = FollowLinks(target, link_error);
  if (!followed) Fail(std::strerror(link_error));
  replaced_ = *followed;
  const fs::path folder = replaced_.has_parent_path() ? replaced_.parent_path() : fs::path(".");

  // A name of its own in the target's folder, so that the rename stays on one file system. The
  // mode is the target's when it exists, the process's default (umask applied) otherwise.
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    temporary_ = folder / fmt::format(".level-preview-{}-{}.tmp", ::getpid(), attempt);
    fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && (errno != EEXIST || attempt >= 100)) {
      const int error = errno;
      temporary_.clear();
      Fail(std::strerror(error));
    }
  }
  const bool moded = !exists || ::fchmod(fd, status.st_mode & 07777) == 0;
  const int mode_error = errno;
  const bool whole = moded && WriteAll(fd, bytes);
  const int write_error = errno;
  const bool closed = Close(fd);
  const int close_error = errno;
  if (!moded || !whole || !closed) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
    Fail(std::strerror(!moded ? mode_error : !whole ? write_error : close_error));
  }
}

PendingFile::~PendingFile() {
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

void PendingFile::Commit() {
  if (temporary_.empty()) return;
  if (::rename(temporary_.c_str(), replaced_.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary_.c_str());
    temporary_.clear();
    Fail(std::strerror(error));
  }
  temporary_.clear();
}

void PendingFile::Fail(const std::string& reason) const {
  throw FileNotWritten(fmt::format("cannot write {}: {}", target_, reason));
}

}  // namespace level_preview
