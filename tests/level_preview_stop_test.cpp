// Pending files removed when a stopping signal ends the program, which then ends by that signal.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <set>
#include <string>

#include "base/pending_files_system.h"
#include "support/server_process.h"

namespace level_preview {
namespace {

namespace fs = std::filesystem;
namespace fsys = base::file_system;

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> found;
  for (const auto& entry : fs::directory_iterator(dir)) found.insert(entry.path().filename());
  return found;
}

// In a child: a temporary file beside a new picture and a kept name of an old one, then the
// signal raised. Returns how the child ended: the signal's number, or 100 + its exit code.
int StopWithPendingFiles(const fs::path& dir, int signal_number, bool ignored) {
  const pid_t child = fork();
  if (child == 0) {
    if (ignored) std::signal(signal_number, SIG_IGN);
    try {
      fsys::WriteBeside({fsys::Kind::kMissing, dir / "new.svg", false}, "picture");
      fsys::KeepBeside(dir / "old.svg");
    } catch (const fsys::SystemFailure&) {
      _exit(2);
    }
    std::raise(signal_number);
    _exit(Names(dir).size() == 3 ? 0 : 1);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return -1;
  return WIFSIGNALED(status) ? WTERMSIG(status) : 100 + WEXITSTATUS(status);
}

TEST(level_preview_stop_test, a_stop_removes_pending_files_and_ends_by_its_signal) {
  const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ};
  for (const int signal_number : signals) {
    SCOPED_TRACE(signal_number);
    const fs::path dir = qm_test::MakeTempDir("qm-stop-");
    qm_test::WriteFile(dir / "old.svg", "old");
    EXPECT_EQ(StopWithPendingFiles(dir, signal_number, false), signal_number);
    EXPECT_EQ(Names(dir), (std::set<std::string>{"old.svg"}));
    EXPECT_EQ(qm_test::ReadFile(dir / "old.svg"), "old");
    fs::remove_all(dir);
  }
}

// A signal the program was started with ignored (nohup, trap '' PIPE) stays ignored.
TEST(level_preview_stop_test, an_ignored_signal_stays_ignored) {
  const fs::path dir = qm_test::MakeTempDir("qm-stop-");
  qm_test::WriteFile(dir / "old.svg", "old");
  EXPECT_EQ(StopWithPendingFiles(dir, SIGHUP, true), 100);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace level_preview
