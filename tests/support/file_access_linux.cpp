// File permissions and an ordinary user's child process on Linux.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "support/file_access.h"

namespace qm_test {
namespace fs = std::filesystem;

bool MakeUnreadable(const fs::path& path) {
  fs::permissions(path, fs::perms::none);
  return true;
}

bool SymlinksAvailable() { return true; }

bool ReadsAnyFile() { return geteuid() == 0; }

int RunAsOrdinaryUser(const fs::path& from, const fs::path& to, const std::function<int()>& body) {
  const auto open_folder = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec;
  // Only folders inside `to`: a `from` outside it is a mistake, not a reason to open others.
  const auto [end, unused] = std::mismatch(to.begin(), to.end(), from.begin(), from.end());
  if (end != to.end()) {
    throw std::logic_error("RunAsOrdinaryUser: " + from.string() + " is not inside " + to.string());
  }
  for (fs::path folder = from;; folder = folder.parent_path()) {
    fs::permissions(folder, open_folder);
    if (folder == to) break;
  }
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    constexpr uid_t kNobody = 65534;
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(3);
    _exit(body());
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
    throw std::runtime_error("the ordinary user's child did not exit normally");
  }
  return WEXITSTATUS(status);
}

}  // namespace qm_test
