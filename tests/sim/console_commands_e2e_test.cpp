// The console commands through server-sim: answers, colours, log lines, values in force.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/config_reader.h"
#include "support/server_process.h"

namespace {

using qm_test::ServerFolder;
using qm_test::ServerSession;

// Has to agree with kParams below: these three values are the ones that line prints.
const std::string kGoodConfig = R"({"Chance": 0.5, "MinLevel": 30, "MaxLevel": 150})";
const std::string kParams = "chat 0 0 1 1: Chance 0.5; MinLevel 30; MaxLevel 150";
const std::string kReloaded = "chat 0 1 0 1: Reloaded config";
const std::string kFailed = "chat 1 0 0 1: Failed to reload config";

// The plugin's error lines in `err`, each reduced to the text after the stamp and names.
std::vector<std::string> PluginErrors(const std::string& err) {
  std::vector<std::string> texts;
  // getline strips only the line feed, so the pattern itself must consume the carriage return.
  // Since regex_match needs the whole line to fit, a line with another level, another name or no
  // carriage return is skipped.
  const std::regex line(R"(^\d\d/\d\d/\d\d \d\d:\d\d \[Quillomarvence\]\[error\] (.*)\r$)");
  std::istringstream in(err);
  for (std::string text; std::getline(in, text);) {
    std::smatch match;
    if (std::regex_match(text, match, line)) texts.push_back(match[1]);
  }
  return texts;
}

// What the plugin's reader says about `bytes`, computed in this process with the same code.
std::string ReadError(const std::string& bytes) {
  std::istringstream in(bytes);
  nlohmann::json document;
  try {
    Quillomarvence::ParseConfig(in, document);
  } catch (const std::exception& e) {
    return e.what();
  }
  // An empty result means the bytes parsed without an exception.
  return {};
}

// GoogleTest builds a new fixture for each test, so every test has its own folder and starts from
// kGoodConfig.
class ConsoleCommandsE2E : public testing::Test {
 protected:
  void SetUp() override { folder_.write_config(kGoodConfig); }

  // Starts the server and waits until the plugin has loaded, so later file changes cannot race
  // the load.
  std::unique_ptr<ServerSession> Start() {
    auto session = std::make_unique<ServerSession>(folder_);
    // EXPECT rather than ASSERT, because ASSERT can only return from a void function and this one
    // returns the session.
    EXPECT_EQ(session->command("Quillomarvence.Params", "chat ").back(), kParams);
    return session;
  }

  ServerFolder folder_;
};

TEST_F(ConsoleCommandsE2E, reload_puts_a_changed_file_into_force) {
  auto started = Start();
  ServerSession& session = *started;
  // A negative minimum and the largest 32-bit signed value must both come back unchanged.
  folder_.write_config(R"({"Chance": 0.25, "MinLevel": -5, "MaxLevel": 2147483647})");
  EXPECT_EQ(session.command("Quillomarvence.Reload", "chat ").back(), kReloaded);
  // The lower-case spelling must reach the same command.
  EXPECT_EQ(session.command("quillomarvence.params", "chat ").back(),
            "chat 0 0 1 1: Chance 0.25; MinLevel -5; MaxLevel 2147483647");
  EXPECT_EQ(session.finish(), 0);
  EXPECT_TRUE(PluginErrors(session.err()).empty());
}

TEST_F(ConsoleCommandsE2E, reload_failures_answer_red_log_verbatim_and_keep_values) {
  // The single quotes make this invalid JSON and also turn up in the parser's message, which the
  // log must carry unaltered.
  const std::string syntax_error = "{\"Chance\": 0.7, \"MinLevel\": {\"a\": 'b'}}";
  // MaxLevel is missing, so its lookup gives null and the conversion to a number throws. Chance
  // 0.9 and MinLevel 5 are valid, so a partly applied reload would show up in the next Params
  // answer.
  const std::string apply_error = R"({"Chance": 0.9, "MinLevel": 5})";
  auto started = Start();
  ServerSession& session = *started;

  folder_.remove_config();
  EXPECT_EQ(session.command("Quillomarvence.Reload", "chat ").back(), kFailed);
  EXPECT_EQ(session.command("Quillomarvence.Params", "chat ").back(), kParams);

  folder_.write_config(syntax_error);
  EXPECT_EQ(session.command("Quillomarvence.Reload", "chat ").back(), kFailed);
  EXPECT_EQ(session.command("Quillomarvence.Params", "chat ").back(), kParams);

  // Read, parsed, but not applicable: no mix of old and new values survives.
  folder_.write_config(apply_error);
  EXPECT_EQ(session.command("Quillomarvence.Reload", "chat ").back(), kFailed);
  EXPECT_EQ(session.command("Quillomarvence.Params", "chat ").back(), kParams);

  EXPECT_EQ(session.finish(), 0);
  const std::vector<std::string> expected{
      "Can't open levels.json",
      ReadError(syntax_error),
      "[json.exception.type_error.302] type must be number, but is null",
  };
  // Guards the test's own premise: the expected message really holds a quote, and is not the empty
  // string ReadError gives on success.
  ASSERT_NE(expected[1].find("'"), std::string::npos) << expected[1];
  // One error per failed reload, in order, with the same texts in stderr and in the server log.
  EXPECT_EQ(PluginErrors(session.err()), expected);
  EXPECT_EQ(PluginErrors(folder_.server_log()), expected);
}

TEST_F(ConsoleCommandsE2E, no_player_gets_no_chat_but_reload_still_runs_and_logs) {
  auto started = Start();
  ServerSession& session = *started;
  folder_.remove_config();
  session.send("noplayer Quillomarvence.Reload");
  session.send("noplayer Quillomarvence.Params");
  // The next chat line is the answer to this player's command: the others sent nothing.
  EXPECT_EQ(session.command("Quillomarvence.Params", "chat "), std::vector<std::string>{kParams});

  folder_.write_config(R"({"Chance": 1, "MinLevel": 2, "MaxLevel": 3})");
  session.send("noplayer Quillomarvence.Reload");
  // Comparing the whole vector, not just its last line, shows that the reload without a player
  // sent no chat, while the new values show that it ran.
  EXPECT_EQ(session.command("Quillomarvence.Params", "chat "),
            std::vector<std::string>{"chat 0 0 1 1: Chance 1; MinLevel 2; MaxLevel 3"});
  EXPECT_EQ(session.finish(), 0);
  // Only the first reload failed; the second found a valid file and adds no error.
  EXPECT_EQ(PluginErrors(session.err()), std::vector<std::string>{"Can't open levels.json"});
}

TEST_F(ConsoleCommandsE2E, command_traffic_gives_every_game_string_back) {
  std::string input;
  // Each round gives one parameter line and one reload line; the noplayer command adds none, which
  // is why 500 of each are expected and not 1000 parameter lines. The file never changes, so
  // kParams holds throughout.
  for (int i = 0; i < 500; ++i)
    input += "Quillomarvence.Params\nQuillomarvence.Reload\nnoplayer Quillomarvence.Params\n";
  input += "plugins.unload Quillomarvence\nquit\n";
  const auto run = folder_.run(input, {"--trace"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  int params = 0;
  int reloads = 0;
  for (const auto& line : run.out_lines()) {
    params += line == kParams;
    reloads += line == kReloaded;
  }
  EXPECT_EQ(params, 500);
  EXPECT_EQ(reloads, 500);
  // The unload line must report nothing outstanding after all 1500 commands.
  EXPECT_NE(run.out.find("host: unloaded Quillomarvence (FMemory outstanding 0)"),
            std::string::npos);
}

}  // namespace
