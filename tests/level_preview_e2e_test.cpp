// level-preview against the plugin loaded by server-sim: a levels.json the plugin cannot use gets
// the plugin's own error text, in-process and through the executable, and `check` names the
// values the running plugin shows, or its failure.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include <fmt/format.h>

#include "support/server_process.h"
#include "tools/level_preview/check/check.h"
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
    EXPECT_EQ(RunLevelPreview({config, "30"}, out, err), kExitUnusable) << bytes;
    EXPECT_EQ(out.str(), "") << bytes;
    EXPECT_EQ(err.str(), "level-preview: " + config + ": the plugin cannot use it: " + plugin.text +
                             "; \"level-preview check " + config +
                             "\" explains a file the plugin refuses\n")
        << bytes;
  }
}

TEST(level_preview_e2e_test, missing_file_fails_through_the_executable_as_the_plugin_does) {
  const PluginVerdict plugin = PluginErrorFor(nullptr);
  EXPECT_EQ(plugin.logged, "Can't open levels.json");
  const std::string missing = testing::TempDir() + "/no-such-dir/levels.json";
  const auto run = qm_test::RunProgram({QM_LEVEL_PREVIEW, missing, "30"}, "");
  EXPECT_EQ(run.exit_code, kExitUnusable);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "level-preview: cannot open " + missing +
                         ": No such file or directory (the plugin: \"" + plugin.logged +
                         "\"); \"level-preview check " + missing +
                         "\" explains a file the plugin refuses\n");
}

// The server's own account of a file: its parameter line after start-up, or why it failed to load.
TEST(level_preview_e2e_test, check_agrees_with_the_plugin_loaded_by_the_server) {
  const std::string cases[] = {
      R"({"Chance": 0.5, "MinLevel": 30, "MaxLevel": 150})",
      "\xEF\xBB\xBF{\"Chance\": 1e40, \"MinLevel\": 12.9, \"MaxLevel\": 3000000000, \"MinLevel\": "
      "5} {",
      R"({"Chance": true, "MinLevel": -1e10, "MaxLevel": 4294967446})",
      R"({"Chance": 0.5, "minlevel": 30, "MaxLevel": 150})",
      R"({"Chance": 0.5, "MinLevel": "30", "MaxLevel": 150})",
      "[1, 2]",
      R"({"Chance": 0.5,})",
  };
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes);
    qm_test::ServerFolder folder;
    folder.write_config(bytes);
    const CheckResult check = CheckLevelsFile(folder.config_path().string());
    const auto run = folder.run("Quillomarvence.Params\nquit\n", {"--trace"});
    std::string chat;
    std::string failure;
    const std::string failed = "host: failed to load Quillomarvence: ";
    for (const std::string& line : run.out_lines()) {
      if (line.starts_with("chat ")) chat = line.substr(line.find(": ") + 2);
      if (line.starts_with(failed)) failure = line.substr(failed.size());
    }
    if (check.values) {
      // The parameter line as Quillomarvence.Params writes it.
      EXPECT_EQ(chat, fmt::format("Chance {:g}; MinLevel {}; MaxLevel {}",
                                  static_cast<double>(check.values->Chance), check.values->MinLevel,
                                  check.values->MaxLevel));
      EXPECT_EQ(failure, "");
    } else {
      EXPECT_EQ(chat, "");
      EXPECT_EQ(failure, check.plugin_error);
    }
  }
}

TEST(level_preview_e2e_test, check_exits_0_clean_1_with_warnings_2_with_errors) {
  qm_test::ServerFolder folder(qm_test::ServerFolder::kConfigOnly);
  const std::string config = folder.config_path().string();
  const struct {
    std::string bytes;
    int status;
    std::string last_line;
  } cases[] = {
      {R"({"Chance": 0.5, "MinLevel": 30, "MaxLevel": 150})", kExitOk,
       ": the plugin will use Chance 0.5, MinLevel 30, MaxLevel 150"},
      {R"({"Chance": 0.5, "MinLevel": 30, "MaxLevel": 1e12})", kExitWarnings,
       ": the plugin will use Chance 0.5, MinLevel 30, MaxLevel -2147483648"},
      {R"({"Chance": 0.5, "MinLevel": 30})", kExitUnusable, ": the plugin cannot use this file: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    folder.write_config(c.bytes);
    const auto run = qm_test::RunProgram({QM_LEVEL_PREVIEW, "check", config}, "");
    EXPECT_EQ(run.exit_code, c.status);
    EXPECT_EQ(run.err, "");
    // The verdict is the last line, but for the share Chance raises when the file is used.
    std::vector<std::string> lines = run.out_lines();
    if (c.status != kExitUnusable && !lines.empty()) lines.pop_back();
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines.back().starts_with(config + c.last_line)) << lines.back();
  }
}

}  // namespace
}  // namespace level_preview
