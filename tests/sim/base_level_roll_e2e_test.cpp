// The roll through server-sim: the patched game function while the plugin is loaded, the game's
// own roll again after it unloads, and spawns that show the raised share.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/server_process.h"

namespace {

using qm_test::ServerFolder;

TEST(base_level_roll_e2e_test, rolls_go_through_the_hook_only_while_loaded) {
  ServerFolder folder;
  folder.write_config(R"({"Chance": 1, "MinLevel": 30, "MaxLevel": 150})");
  // server-sim's generator starts fresh (41, 18467, 6334, 26500, ...) and a plugin reload does not
  // restart it, so every raised level below is exact:
  //   roll 12: u = 41/32767*0.99 passes, t = floor(18467/32767 * 121) = 68, level 98
  //   roll 29 1.9: u from 6334 passes, the range is empty, MinLevel after one draw
  //   after reload: u from 26500 passes, t = floor(19169/32767 * 121) = 70, level 100
  const auto run = folder.run(
      "roll 12\nroll 30\nroll 29 1.9\nplugins.unload Quillomarvence\nroll 12\nroll 12 1.9\n"
      "plugins.load Quillomarvence\nroll 12\nquit\n");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  std::vector<std::string> levels;
  for (const auto& line : run.out_lines()) {
    if (line.starts_with("level ")) levels.push_back(line);
  }
  const std::vector<std::string> expected{
      "level 98",  "level 30", "level 30",  // a ceiling of exactly 1 raises to MinLevel only
      "level 12",  "level 12",              // unpatched: the game's own result
      "level 100",
  };
  EXPECT_EQ(levels, expected) << run.out;
}

TEST(base_level_roll_e2e_test, spawn_summary_counts_what_the_plugin_raised) {
  ServerFolder folder;
  folder.write_config(R"({"Chance": 1, "MinLevel": 30, "MaxLevel": 40})");
  const auto raised = folder.run("spawn 1000 1:1:10\nquit\n");
  ASSERT_EQ(raised.exit_code, 0) << raised.err;
  EXPECT_TRUE(
      raised.out_lines().at(0).starts_with("spawn 1000: levels 1..10 before, 30..40 after; mean "))
      << raised.out;
  EXPECT_TRUE(raised.out_lines().at(0).ends_with(" after; raised 1000 (100%)")) << raised.out;

  folder.write_config(R"({"Chance": 0, "MinLevel": 30, "MaxLevel": 40})");
  const auto kept = folder.run("spawn 1000 1:1:10\nquit\n");
  ASSERT_EQ(kept.exit_code, 0) << kept.err;
  EXPECT_TRUE(
      kept.out_lines().at(0).starts_with("spawn 1000: levels 1..10 before, 1..10 after; mean "))
      << kept.out;
  EXPECT_TRUE(kept.out_lines().at(0).ends_with(" after; raised 0 (0%)")) << kept.out;
}

}  // namespace
