// level-preview against the plugin loaded by server-sim: a levels.json the plugin cannot use gets
// the plugin's own error text, in-process and through the executable.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "support/server_process.h"
#include "tools/level_preview/cli.h"

namespace level_preview {
namespace {

// The error text the plugin gives for `bytes` as its levels.json (none: no file), as the host
// reports the failed load ("host: failed to load Quillomarvence: <text>"), and its own log line
// when it logged one.
struct PluginVerdict {
  std::string text;
  std::string logged;
};

PluginVerdict PluginErrorFor(const std::string* bytes) {
  qm_test::ServerFolder folder;
  if (bytes) folder.write_config(*bytes);
  const auto run = folder.run("quit\n", {"--trace"});
  PluginVerdict verdict;
  const std::string prefix = "host: failed to load Quillomarvence: ";
  for (const std::string& line : run.out_lines()) {
    if (line.starts_with(prefix)) verdict.text = line.substr(prefix.size());
  }
  const std::regex logged(R"(\[Quillomarvence\]\[error\] (.*)\r)");
  std::smatch match;
  if (std::regex_search(run.err, match, logged)) verdict.logged = match[1];
  return verdict;
}

TEST(level_preview_e2e_test, bad_file_gets_the_plugins_own_error_text_and_exit_1) {
  const std::string cases[] = {
      "",                                                       // empty: a parse error
      "{\"Chance\": 0.5,}",                                     // trailing comma
      "{\"Chance\": 1e400, \"MinLevel\": 1, \"MaxLevel\": 2}",  // range error
      "[1, 2]",                                                 // not an object
      "{\"Chance\": 0.5, \"MinLevel\": 30}",                    // a key missing
      "{\"Chance\": \"high\", \"MinLevel\": 1, \"MaxLevel\": 2}",
  };
  for (const std::string& bytes : cases) {
    const PluginVerdict plugin = PluginErrorFor(&bytes);
    ASSERT_FALSE(plugin.text.empty()) << bytes;
    if (!plugin.logged.empty()) {
      EXPECT_EQ(plugin.logged, plugin.text) << bytes;
    }
    const std::string config = (std::filesystem::path(testing::TempDir()) / "bad.json").string();
    std::ofstream(config, std::ios::binary) << bytes;
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(RunLevelPreview({config, "30"}, out, err), kExitFailure) << bytes;
    EXPECT_EQ(out.str(), "") << bytes;
    EXPECT_EQ(err.str(), "level-preview: " + config + ": " + plugin.text + "\n") << bytes;
  }
}

TEST(level_preview_e2e_test, missing_file_fails_through_the_executable_as_the_plugin_does) {
  const PluginVerdict plugin = PluginErrorFor(nullptr);
  EXPECT_EQ(plugin.logged, "Can't open levels.json");
  const std::string missing = testing::TempDir() + "/no-such-dir/levels.json";
  const auto run = qm_test::RunProgram({QM_LEVEL_PREVIEW, missing, "30"}, "");
  EXPECT_EQ(run.exit_code, kExitFailure);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "level-preview: " + missing + ": " + plugin.logged + "\n");
}

}  // namespace
}  // namespace level_preview
