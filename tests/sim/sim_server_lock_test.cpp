// One server per folder: what a lock file may hold, and a lock held, refused and let go.
#include "sim/server/server_lock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "support/server_process.h"

namespace {

namespace fs = std::filesystem;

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
    bool ours = !c.ours;
    EXPECT_EQ(sim::LockHolderId(c.content, ours), c.id);
    EXPECT_EQ(ours, c.ours);
  }
}

// Lines as Linux's /proc/locks writes them: the holder of an exclusive flock on the file
// fd:01:1234567 (device numbers in hexadecimal) is 4242, whatever else the table holds.
TEST(sim_server_lock_test, the_table_of_locks_names_the_holder_of_the_file) {
  const std::string others =
      "1: POSIX  ADVISORY  WRITE 77 fd:01:1234567 0 EOF\n"
      "2: OFDLCK ADVISORY  WRITE -1 fd:01:1234567 0 EOF\n"
      "3: FLOCK  ADVISORY  READ 78 fd:01:1234567 0 EOF\n"
      "4: FLOCK  ADVISORY  WRITE 79 fd:02:1234567 0 EOF\n"
      "5: FLOCK  ADVISORY  WRITE 80 1fd:01:1234567 0 EOF\n"
      "6: FLOCK  ADVISORY  WRITE 81 fd:01:12345678 0 EOF\n"
      "7: FLOCK  ADVISORY  WRITE 0 fd:01:1234567 0 EOF\n"
      "8: FLOCK  ADVISORY  WRITE 82x fd:01:1234567 0 EOF\n"
      "8: -> FLOCK  ADVISORY  WRITE 83 fd:01:1234567 0 EOF\n"
      "9: FLOCK  ADVISORY  WRITE 84 fd:01\n";
  const struct {
    const char* label;
    std::string table;
    std::optional<unsigned long> holder;
  } cases[] = {
      {"the holder's line", "12: FLOCK  ADVISORY  WRITE 4242 fd:01:1234567 0 EOF\n", 4242},
      {"among others, without a last line feed",
       others + "10: FLOCK  ADVISORY  WRITE 4242 fd:01:1234567 0 EOF", 4242},
      {"only others", others, std::nullopt},
      {"an empty table", "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(sim::LockTableHolder(c.table, 0xfd, 0x01, 1234567), c.holder);
  }
}

// The folder is locked, not the record: a second taker is refused while the first holds it,
// with the holder's id, whatever became of the record; the record says whether the last holder
// stopped.
TEST(sim_server_lock_test, a_held_lock_refuses_the_next_taker_until_it_is_let_go) {
  const fs::path dir = qm_test::MakeTempDir("sim_server_lock_test_");
  const fs::path record = dir / "server-sim.lock";
  const std::string own = std::to_string(sim::CurrentProcessId()) + "\n";
  // A dead server's id is taken over, and told.
  qm_test::WriteFile(record, "1\n");
  {
    sim::ServerLockResult first = sim::TakeServerLock(dir, record);
    ASSERT_NE(first.lock, nullptr) << first.problem;
    EXPECT_FALSE(first.held_by_another);
    EXPECT_EQ(first.problem, "");
    // The folder is locked first; the record is written only when asked for.
    EXPECT_EQ(qm_test::ReadFile(record), "1\n");
    sim::ServerLockResult recorded;
    ASSERT_TRUE(first.lock->Record(record, recorded)) << recorded.problem;
    EXPECT_EQ(recorded.left_by, 1ul);
    EXPECT_FALSE(recorded.held_by_another);
    EXPECT_EQ(qm_test::ReadFile(record), own);

    const sim::ServerLockResult second = sim::TakeServerLock(dir, record);
    EXPECT_EQ(second.lock, nullptr);
    EXPECT_TRUE(second.held_by_another);
    EXPECT_EQ(second.holder, sim::CurrentProcessId());
    EXPECT_EQ(second.problem, "");

    // The record moved away, or another one put in its place: still refused. Windows moves no
    // file held open without sharing its deletion (the end-to-end tests move it from outside).
    std::error_code moved;
    fs::rename(record, dir / "server-sim.lock.1", moved);
#ifdef _WIN32
    EXPECT_TRUE(moved);
#else
    EXPECT_FALSE(moved) << moved.message();
#endif
    if (!moved) {
      for (const char* content : {"", "notes\n"}) {
        SCOPED_TRACE(testing::PrintToString(content));
        if (*content != '\0') qm_test::WriteFile(record, content);
        const sim::ServerLockResult third = sim::TakeServerLock(dir, record);
        EXPECT_EQ(third.lock, nullptr);
        EXPECT_TRUE(third.held_by_another);
        EXPECT_EQ(third.problem, "");
      }
      fs::remove(record);
      fs::rename(dir / "server-sim.lock.1", record);
    }
  }
  // Let go: the record is emptied, so the next taker hears of no server that did not stop.
  EXPECT_EQ(qm_test::ReadFile(record), "");
  {
    const sim::ServerLockResult again = sim::TakeServerLock(dir, record);
    ASSERT_NE(again.lock, nullptr) << again.problem;
    EXPECT_FALSE(again.held_by_another);
    sim::ServerLockResult recorded;
    ASSERT_TRUE(again.lock->Record(record, recorded)) << recorded.problem;
    EXPECT_EQ(recorded.left_by, std::nullopt);
#ifndef _WIN32
    // A record that is no longer this server's own is not emptied when the lock is let go. (On
    // Windows no one else can write it while it is held.)
    qm_test::WriteFile(record, "notes\n");
#endif
  }
#ifndef _WIN32
  EXPECT_EQ(qm_test::ReadFile(record), "notes\n");
#endif
  fs::remove_all(dir);
}

}  // namespace
