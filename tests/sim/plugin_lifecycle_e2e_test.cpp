// The plugin's start-up and shutdown as server-sim runs them: trace order, log lines, failures.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/server_process.h"

namespace {

using qm_test::ServerFolder;

// Runs server-sim on a ServerFolder whose levels.json is good, missing, wrongly typed or
// malformed, and compares what comes out. Four tests make a single run with fixed input and then
// inspect standard output, standard error and the exit code; the last keeps a session open so that
// the file can change between two loads. With --trace the host's calls appear on standard output,
// so comparing the full list of lines pins both their order and the absence of extra ones.
// Matching picks tagged log lines out of standard error or the log file.
const std::string kGoodConfig = R"({"Chance": 0.5, "MinLevel": 30, "MaxLevel": 150})";

// Lines of `text` (split on LF) that match `pattern`.
std::vector<std::string> Matching(const std::string& text, const std::string& pattern) {
  // The search is unanchored, so a pattern may match anywhere in a line. Splitting on LF alone
  // leaves the CR of a CR LF ending on the line, which the patterns ending in \r rely on.
  std::vector<std::string> found;
  const std::regex re(pattern);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // A last line without LF still counts: for "a\nb" the second pass takes "b" and sets start to
    // 4, past the size of 3, which ends the loop.
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    if (std::regex_search(line, re)) found.push_back(line);
    start = end + 1;
  }
  return found;
}

const std::string kStamp = R"(^\d\d/\d\d/\d\d \d\d:\d\d )";

// On unload the hook goes first, then the two commands in the order they were registered.
TEST(plugin_lifecycle_e2e_test, good_load_traces_in_order_and_unload_reverses_it) {
  ServerFolder folder;
  folder.write_config(kGoodConfig);
  const auto run = folder.run("quit\n", {"--trace"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::vector<std::string> expected{
      "host: GetLogSinks",
      "host: RegisterConsoleCommand Quillomarvence.Reload",
      "host: RegisterConsoleCommand Quillomarvence.Params",
      "host: InstallHook APrimalDinoCharacter.GetRandomBaseLevel",
      "host: loaded Quillomarvence",
      "host: RemoveHook APrimalDinoCharacter.GetRandomBaseLevel",
      "host: UnregisterConsoleCommand Quillomarvence.Reload",
      "host: UnregisterConsoleCommand Quillomarvence.Params",
      "host: unloaded Quillomarvence (FMemory outstanding 0)",
  };
  EXPECT_EQ(run.out_lines(), expected);
  EXPECT_TRUE(Matching(run.err, "Quillomarvence\\]").empty()) << run.err;
}

// No write_config call here, so the folder has no levels.json. The command sent afterwards shows
// that the failed load left none registered, while the server still exits with 0.
TEST(plugin_lifecycle_e2e_test, missing_file_logs_one_line_and_fails_the_load) {
  ServerFolder folder;
  const auto run = folder.run("Quillomarvence.Params\nquit\n", {"--trace"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::vector<std::string> expected{
      "host: GetLogSinks",
      "host: failed to load Quillomarvence: Can't open levels.json",
      // Closing the library runs its detach notice, which removes what it never installed.
      "host: RemoveHook APrimalDinoCharacter.GetRandomBaseLevel",
      "host: UnregisterConsoleCommand Quillomarvence.Reload",
      "host: UnregisterConsoleCommand Quillomarvence.Params",
      "unknown command: Quillomarvence.Params",
  };
  EXPECT_EQ(run.out_lines(), expected);

  // Exactly one plugin line, CR LF included, on standard error and in the server's log file.
  const auto plugin_lines = Matching(run.err, "\\[Quillomarvence\\]");
  // Must stop the test on a wrong count, since plugin_lines[0] is read next.
  ASSERT_EQ(plugin_lines.size(), 1u) << run.err;
  // regex_match has to cover the whole line, so nothing may stand between stamp, tag, message and
  // the final CR.
  EXPECT_TRUE(std::regex_match(
      plugin_lines[0],
      std::regex(kStamp + R"(\[Quillomarvence\]\[error\] Can't open levels\.json\r)")))
      << plugin_lines[0];
  EXPECT_EQ(
      Matching(folder.server_log(), "\\[Quillomarvence\\]\\[error\\] Can't open levels.json\r$")
          .size(),
      1u);
  // The host reports the failed load through its own log.
  EXPECT_EQ(Matching(run.err, "\\[ArkApi\\]\\[error\\] .*Quillomarvence.*Can't open levels\\.json")
                .size(),
            1u)
      << run.err;
}

// MinLevel is valid JSON but a quoted "30", so parsing succeeds and the conversion to a number
// throws. Unlike a missing file or a syntax error, this is reported by the host alone.
TEST(plugin_lifecycle_e2e_test, type_error_fails_the_load_without_a_plugin_line) {
  ServerFolder folder;
  folder.write_config(R"({"Chance": 0.5, "MinLevel": "30", "MaxLevel": 150})");
  const auto run = folder.run("Quillomarvence.Reload\nquit\n", {"--trace"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::vector<std::string> expected{
      "host: GetLogSinks",
      "host: failed to load Quillomarvence: [json.exception.type_error.302] type must be number, "
      "but is string",
      // Closing the library runs its detach notice, which removes what it never installed.
      "host: RemoveHook APrimalDinoCharacter.GetRandomBaseLevel",
      "host: UnregisterConsoleCommand Quillomarvence.Reload",
      "host: UnregisterConsoleCommand Quillomarvence.Params",
      "unknown command: Quillomarvence.Reload",
  };
  EXPECT_EQ(run.out_lines(), expected);
  EXPECT_TRUE(Matching(run.err, "\\[Quillomarvence\\]").empty()) << run.err;
  EXPECT_EQ(
      Matching(run.err, "\\[ArkApi\\]\\[error\\] .*type must be number, but is string").size(), 1u)
      << run.err;
}

TEST(plugin_lifecycle_e2e_test, syntax_error_is_logged_verbatim_by_the_plugin) {
  ServerFolder folder;
  folder.write_config("{\"Chance\": 0.5, \"MinLevel\": {\"x\": 'y'}}");
  const auto run = folder.run("quit\n");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto plugin_lines = Matching(
      run.err, "\\[Quillomarvence\\]\\[error\\] \\[json\\.exception\\.parse_error\\.101\\] ");
  ASSERT_EQ(plugin_lines.size(), 1u) << run.err;
  // The single quote in the parser's message must reach the log unaltered.
  EXPECT_NE(plugin_lines[0].find("'"), std::string::npos);
}

TEST(plugin_lifecycle_e2e_test, plugin_loads_again_after_the_file_is_fixed) {
  ServerFolder folder;
  qm_test::ServerSession session(folder, {"--trace"});
  // Waits for the first load to fail before the file is written; otherwise the server might find
  // the new file at start-up and the retry would not be tested.
  session.read_until("host: failed to load Quillomarvence");
  folder.write_config(R"({"Chance": 0.5, "MinLevel": true, "MaxLevel": 150})");
  session.command("plugins.load Quillomarvence", "host: loaded Quillomarvence");
  const auto lines = session.command("Quillomarvence.Params", "chat ");
  // The JSON value true is accepted as a number and shows as MinLevel 1.
  EXPECT_EQ(lines.back(), "chat 0 0 1 1: Chance 0.5; MinLevel 1; MaxLevel 150");
  session.command("plugins.unload Quillomarvence",
                  "host: unloaded Quillomarvence (FMemory outstanding 0)");
  EXPECT_EQ(session.command("Quillomarvence.Params", "unknown command:").back(),
            "unknown command: Quillomarvence.Params");
  EXPECT_EQ(session.finish(), 0);
}

}  // namespace
