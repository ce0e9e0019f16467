// The console control handler runs on a thread of its own while the main thread goes on: here a
// second thread replaces a file and puts it back, round after round, while the handler runs. The
// handler must find every name whole (none freed under it), remove every file pending when it
// runs, put the old file back, and let no step follow it. The last part leaves the list stopped for
// good, so this program holds this one test.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "base/pending_files_system.h"
#include "support/server_process.h"

namespace level_preview {
namespace {

namespace fs = std::filesystem;
namespace fsys = base::file_system;

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> found;
  for (const auto& entry : fs::directory_iterator(dir))
    found.insert(entry.path().filename().string());
  return found;
}

TEST(level_preview_stop_handler_test, the_handler_removes_what_a_running_thread_left_pending) {
  const fs::path dir = qm_test::MakeTempDir("qm-stop-handler-");
  qm_test::WriteFile(dir / "old.svg", "old");
  std::atomic<int> steps{0};
  std::atomic<bool> hold{false};
  std::atomic<bool> failed{false};
  // Round after round old.svg is replaced and put back, its new file and kept name made and
  // removed: the list changes all the time. Told to hold, the thread leaves old.svg replaced
  // with its old file kept to be put back, and goes on taking steps that change nothing.
  std::thread worker([&] {
    try {
      const fsys::Examined old_svg{fsys::Kind::kRegular, dir / "old.svg", false};
      for (;;) {
        const fs::path temporary = fsys::WriteBeside(old_svg, "picture");
        const fs::path kept = fsys::KeepBeside(old_svg.file);
        fsys::Rename(temporary, old_svg.file, fsys::AfterRename::kPutBack, kept);
        ++steps;
        if (hold) break;
        fsys::PutBack(kept, old_svg.file);
        ++steps;
      }
      for (;;) {
        fsys::StopWatching(dir / "nothing listed");
        ++steps;
      }
    } catch (...) {
      failed = true;
    }
  });
  while (steps < 100 && !failed) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  hold = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_FALSE(failed);
  fsys::ActOnStop();
  const int after_stop = steps;
  // No step after the handler: the worker waits for the end of the program. A file it was
  // writing is gone once closed (the handler deleted it while open).
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_LE(steps - after_stop, 1);
  EXPECT_EQ(Names(dir), (std::set<std::string>{"old.svg"}));
  EXPECT_EQ(qm_test::ReadFile(dir / "old.svg"), "old");
  EXPECT_FALSE(failed);
  worker.detach();  // ended with the program
  fs::remove_all(dir);
}

}  // namespace
}  // namespace level_preview
