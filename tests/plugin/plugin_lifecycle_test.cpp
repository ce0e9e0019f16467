// LoadPlugin and UnloadPlugin in-process: which steps ran, what was logged, what changed.
#include "core/plugin_lifecycle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "core/base_level_hook.h"
#include "core/level_parameters.h"
#include "core/plugin_log.h"
#include "sim/host/commands.h"
#include "sim/host/hooks.h"
#include "sim/host/host_log.h"
#include "support/recording_sink.h"
#include "support/server_process.h"
#include "support/test_host.h"

namespace Quillomarvence {
namespace {

constexpr const char* kRoll = "APrimalDinoCharacter.GetRandomBaseLevel";

// Each test gets its own host, server folder and sink, but the level parameters and the logger
// live outside the fixture, so SetUp resets the former and TearDown drops the latter.
class PluginLifecycleTest : public testing::Test {
 protected:
  // Declared before folder_ and sink_, so it is destroyed after them.
  qm_test::TestHost host_;
  void SetUp() override {
    host_.SetCurrentDir(folder_.root().string());
    host_.log().SetSinks({sink_});
    // Puts back the defaults (Chance 0, MinLevel 1, MaxLevel 30), so values loaded by an earlier
    // test can't satisfy a later check.
    LevelParameters.Store(LevelParameterSet{});
  }
  void TearDown() override { PluginLog().reset(); }

  // Compares the address, so some other detour installed under the same name does not count.
  bool Installed() {
    return host_.hooks().InstalledDetour(kRoll) ==
           reinterpret_cast<void*>(&GetRandomBaseLevelDetour);
  }

  qm_test::ServerFolder folder_{qm_test::ServerFolder::kConfigOnly};
  std::shared_ptr<qm_test::RecordingSink> sink_ = std::make_shared<qm_test::RecordingSink>();
};

// The JSON true for MinLevel is accepted and read as 1, unlike the string "30", which makes the
// load throw in a later test.
TEST_F(PluginLifecycleTest, load_installs_commands_then_hook_and_unload_keeps_values) {
  folder_.write_config(R"({"Chance": 0.5, "MinLevel": true, "MaxLevel": 150})");
  LoadPlugin();
  EXPECT_EQ(host_.commands().Names(),
            (std::vector<std::string>{"Quillomarvence.Params", "Quillomarvence.Reload"}));
  EXPECT_TRUE(Installed());
  EXPECT_NE(GameGetRandomBaseLevel, nullptr);
  EXPECT_TRUE(sink_->lines().empty());

  UnloadPlugin();
  EXPECT_TRUE(host_.commands().Names().empty());
  EXPECT_EQ(host_.hooks().InstalledDetour(kRoll), nullptr);
  // Unloading takes out the commands and the hook only; the loaded values and the logger stay,
  // which is why TearDown has to reset the logger.
  EXPECT_EQ(LevelParameters.Load().Chance, 0.5f);
  EXPECT_EQ(LevelParameters.Load().MinLevel, 1);
  EXPECT_EQ(LevelParameters.Load().MaxLevel, 150);
  EXPECT_NE(PluginLog(), nullptr);
}

TEST_F(PluginLifecycleTest, unreadable_file_logs_one_line_and_stops_before_commands) {
  // EXPECT_THROW checks only the type, so the inner catch checks the message and then rethrows for
  // the outer check to see.
  EXPECT_THROW(
      {
        try {
          LoadPlugin();
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "Can't open levels.json");
          throw;
        }
      },
      std::runtime_error);
  const auto lines = sink_->lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].ends_with(" [Quillomarvence][error] Can't open levels.json\r\n"))
      << lines[0];
  EXPECT_TRUE(host_.commands().Names().empty());
  EXPECT_FALSE(Installed());
  // The file is read before anything is stored, so a failed read leaves the defaults from SetUp.
  EXPECT_EQ(LevelParameters.Load().Chance, 0.0f);
  EXPECT_EQ(LevelParameters.Load().MinLevel, 1);
  EXPECT_EQ(LevelParameters.Load().MaxLevel, 30);
}

// Fields are stored one by one with no rollback: Chance is already 0.75 when the string given for
// MinLevel throws, and MinLevel keeps its default of 1.
TEST_F(PluginLifecycleTest, apply_failure_is_unlogged_and_keeps_earlier_fields) {
  folder_.write_config(R"({"Chance": 0.75, "MinLevel": "30", "MaxLevel": 150})");
  EXPECT_THROW(LoadPlugin(), nlohmann::json::type_error);
  // Unlike an unreadable file, this failure reaches the caller without a line in the log.
  EXPECT_TRUE(sink_->lines().empty());
  EXPECT_EQ(LevelParameters.Load().Chance, 0.75f);
  EXPECT_EQ(LevelParameters.Load().MinLevel, 1);
  EXPECT_TRUE(host_.commands().Names().empty());
  EXPECT_FALSE(Installed());
}

TEST_F(PluginLifecycleTest, config_path_is_current_dir_joined_verbatim) {
  // A trailing separator is kept, giving a doubled one, which the file system accepts.
  host_.SetCurrentDir(folder_.root().string() + "/");
  folder_.write_config(R"({"Chance": 1, "MinLevel": 2, "MaxLevel": 3})");
  LoadPlugin();
  // 3 differs from the default of 30, so it can only have come from the file.
  EXPECT_EQ(LevelParameters.Load().MaxLevel, 3);
  UnloadPlugin();
}

}  // namespace
}  // namespace Quillomarvence
