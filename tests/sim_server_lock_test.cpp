// One server per folder: what a lock file may hold, and a lock held, refused and let go.
#include "sim/server/server_lock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/server_process.h"

namespace {

namespace fs = std::filesystem;

// The id and the verdict are separate answers: an empty file is one of ours without an id, while
// anything but digits and one line feed is not ours, nor is a number too large for the id.
TEST(sim_server_lock_test, a_lock_file_holds_a_process_id_and_a_line_feed_or_nothing) {
  const struct {
    std::string content;
    std::optional<unsigned long> id;
    bool ours;
  } cases[] = {
      {"4242\n", 4242, true},
      {"", std::nullopt, true},
      {"4242", std::nullopt, false},
      {"4242\n\n", std::nullopt, false},
      {"4242\r\n", std::nullopt, false},
      {"\n", std::nullopt, false},
      {"42a\n", std::nullopt, false},
      {"-1\n", std::nullopt, false},
      {" 42\n", std::nullopt, false},
      {"99999999999999999999999\n", std::nullopt, false},
      {"notes\n", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.content));
    // Starts as the opposite of what is expected, so a call that left it unset would fail.
    bool ours = !c.ours;
    EXPECT_EQ(sim::LockHolderId(c.content, ours), c.id);
    EXPECT_EQ(ours, c.ours);
  }
}

TEST(sim_server_lock_test, a_held_lock_refuses_the_next_taker_until_it_is_let_go) {
  const fs::path dir = qm_test::MakeTempDir("sim_server_lock_test_");
  const fs::path file = dir / "server-sim.lock";
  // A dead server's id is taken over.
  qm_test::WriteFile(file, "1\n");
  {
    // The number left in the file does not hold the lock by itself; taking it replaces the 1 with
    // this process's id. The lock lasts as long as this result, to the end of the block.
    sim::ServerLockResult first = sim::TakeServerLock(file);
    ASSERT_NE(first.lock, nullptr) << first.problem;
    EXPECT_FALSE(first.held_by_another);
    EXPECT_EQ(first.problem, "");
    EXPECT_EQ(qm_test::ReadFile(file), std::to_string(sim::CurrentProcessId()) + "\n");

    // The same process is refused too, and the holder it is told of is its own id.
    const sim::ServerLockResult second = sim::TakeServerLock(file);
    EXPECT_EQ(second.lock, nullptr);
    EXPECT_TRUE(second.held_by_another);
    EXPECT_EQ(second.holder, sim::CurrentProcessId());
    EXPECT_EQ(second.problem, "");
  }
  {
    const sim::ServerLockResult again = sim::TakeServerLock(file);
    EXPECT_NE(again.lock, nullptr) << again.problem;
    EXPECT_FALSE(again.held_by_another);
  }
  // Comes after the last result's scope, so no lock is held in the folder any more.
  fs::remove_all(dir);
}

}  // namespace
