// server-sim's console read from a pipe: help and plugins.list on standard output, hints for a
// person on standard error only.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "project_version.h"
#include "support/server_process.h"

namespace {

using qm_test::ServerFolder;
using qm_test::WithLf;

const std::string kGoodConfig = R"({"Chance": 1, "MinLevel": 30, "MaxLevel": 150})";

// What plugins.list appends for the plugin under test: the project's version, which a Windows DLL
// carries in its version resource and a Linux library in an ELF note.
std::string ListedVersion() { return std::string(" (version ") + qm::kProjectVersion + ")"; }

// The lines of `text` (without line ends) from the first one equal to `first` on.
std::vector<std::string> LinesFrom(const std::vector<std::string>& lines,
                                   const std::string& first) {
  for (auto it = lines.begin(); it != lines.end(); ++it) {
    if (*it == first) return {it, lines.end()};
  }
  return {};
}

TEST(sim_console_e2e_test, help_and_plugins_list_answer_on_standard_output) {
  ServerFolder folder;
  folder.write_config(kGoodConfig);
  const auto run =
      folder.run("help\nplugins.list\nplugins.unload Quillomarvence\nplugins.list\n?\n");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto lines = run.out_lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "built-in commands:");
  const std::vector<std::string> expected{
      "plugin commands:",
      "  Quillomarvence.Params",
      "  Quillomarvence.Reload",
      "plugin Quillomarvence: loaded" + ListedVersion(),
      "plugin Quillomarvence unloaded",
      "plugin Quillomarvence: unloaded" + ListedVersion(),
      "built-in commands:",
  };
  const auto from = LinesFrom(lines, "plugin commands:");
  ASSERT_GE(from.size(), expected.size()) << run.out;
  EXPECT_EQ(
      std::vector<std::string>(from.begin(), from.begin() + static_cast<long>(expected.size())),
      expected);
  EXPECT_EQ(lines.back(), "plugin commands: none");
}

// The server folder's levels.json as the server names it, written out: the folder, then the
// names after the system's separator; a Windows server writes backslashes throughout.
std::string ShownConfigPath(const ServerFolder& folder) {
  const bool windows = qm_test::PluginUnderTest().ends_with(".dll");
  std::string shown = folder.root().string();
  if (windows) std::replace(shown.begin(), shown.end(), '/', '\\');
  const std::string separator = windows ? "\\" : "/";
  for (const char* name : {"ArkApi", "Plugins", "Quillomarvence", "levels.json"}) {
    shown += separator + name;
  }
  return shown;
}

// level-preview as the hints name it: by its path beside the server under test, which is that of
// the build (letters, digits and `/._-` only, as the build folder's name must be here), in "..."
// for a Windows server, which names it on its drive Z:.
std::string HintedLevelPreview() {
  std::string server = qm_test::ServerCommand().back();
  const std::string folder = server.substr(0, server.rfind('/'));
  if (!qm_test::PluginUnderTest().ends_with(".dll")) return folder + "/level-preview";
  std::string windows = "Z:" + folder + "/level-preview.exe";
  std::replace(windows.begin(), windows.end(), '/', '\\');
  return '"' + windows + '"';
}

// The levels.json path as a hint quotes it: as it is on Linux (a temporary folder's name), in
// "..." on Windows.
std::string HintedConfigPath(const ServerFolder& folder) {
  const std::string shown = ShownConfigPath(folder);
  return qm_test::PluginUnderTest().ends_with(".dll") ? '"' + shown + '"' : shown;
}

// A reason is text, not a path: what the plugin wrote (a '/', a '\' and a character beyond
// ASCII) is what the plugin's own line, the host's line, plugins.list and the hint all quote.
TEST(sim_console_e2e_test, a_failed_start_is_quoted_as_the_plugin_wrote_it_everywhere) {
  const struct {
    const char* file;
    std::string reason;
  } cases[] = {
      {"// a comment\n{}",
       "[json.exception.parse_error.101] parse error at 1: syntax error - invalid literal; last "
       "read: '/'"},
      {"{\"/\xc3\xa9\\q\": 1}",
       "[json.exception.parse_error.101] parse error at 7: syntax error - invalid string: "
       "forbidden character after backslash; last read: '\"/\xc3\xa9\\q'; expected string "
       "literal"},
      // The byte E9 is no UTF-8 (the server's code page on Windows too): quoted as it is.
      {"{\"Chanc\xe9\": 1}",
       "[json.exception.parse_error.101] parse error at 9: syntax error - invalid string: "
       "ill-formed UTF-8 byte; last read: '\"Chanc\xe9\"'; expected string literal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ServerFolder folder;
    folder.write_config(c.file);
    const auto run = folder.run("plugins.list\n");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out_lines(), std::vector<std::string>{"plugin Quillomarvence: failed to load: " +
                                                        c.reason + ListedVersion()});
    const std::string hint = "plugin Quillomarvence did not start: " + c.reason +
                             "\n  to see what is wrong in its file: " + HintedLevelPreview() +
                             " check " + HintedConfigPath(folder) +
                             "\n  to repair what has one meaning (the old file kept beside it as "
                             "levels.json.bak): " +
                             HintedLevelPreview() + " check --fix " + HintedConfigPath(folder) +
                             "\n  once that is fixed, load it with: plugins.load Quillomarvence\n";
    EXPECT_NE(WithLf(run.err).find(hint), std::string::npos) << hint << " in\n" << run.err;
    const std::string log = WithLf(folder.server_log());
    for (const std::string& line :
         {" [Quillomarvence][error] " + c.reason + "\n",
          " [ArkApi][error] Failed to load plugin Quillomarvence: " + c.reason + "\n"}) {
      EXPECT_NE(log.find(line), std::string::npos) << line << " in\n" << log;
    }
  }
}

TEST(sim_console_e2e_test, hints_for_a_person_go_to_standard_error_only) {
  ServerFolder folder;
  const auto failed = folder.run("plugins.list\nQuillomarvence.Reload\n");
  ASSERT_EQ(failed.exit_code, 0) << failed.err;
  EXPECT_EQ(failed.out_lines(),
            (std::vector<std::string>{
                "plugin Quillomarvence: failed to load: Can't open levels.json" + ListedVersion(),
                "unknown command: Quillomarvence.Reload"}));
  for (const char* hint : {"plugin Quillomarvence did not start: Can't open levels.json\n"
                           "  once that is fixed, load it with: plugins.load Quillomarvence\n",
                           "note: plugin Quillomarvence is not loaded, its start-up failed: Can't "
                           "open levels.json\n"}) {
    EXPECT_NE(WithLf(failed.err).find(hint), std::string::npos) << hint << " in\n" << failed.err;
  }

  folder.write_config(kGoodConfig);
  const auto noplayer = folder.run("noplayer Quillomarvence.Params\nQuillomarvence.Params\n");
  ASSERT_EQ(noplayer.exit_code, 0) << noplayer.err;
  EXPECT_EQ(noplayer.out_lines(),
            std::vector<std::string>{"chat 0 0 1 1: Chance 1; MinLevel 30; MaxLevel 150"});
  EXPECT_EQ(WithLf(noplayer.err),
            "note: Quillomarvence.Params ran with no player, so no chat line was shown\n");
}

}  // namespace
