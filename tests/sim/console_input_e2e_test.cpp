// Bad console input to server-sim: one clear error line each, and the server keeps running.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/server_process.h"

namespace {

struct BadLine {
  const char* name;
  std::string line;
  std::string error;  // the start of the one line server-sim answers with
};

// One server session takes every bad line in turn, each followed by a roll and the parameter
// line: each bad line gets exactly one answer, and the server goes on serving after it.
TEST(console_input_e2e_test, each_bad_line_gets_one_error_line_and_the_server_keeps_serving) {
  const std::vector<BadLine> cases{
      {"roll_without_level", "roll", "error: roll: missing <level>"},
      {"roll_not_a_number", "roll x", "error: roll: level 'x' is not a whole number"},
      {"roll_out_of_range", "roll 99999999999", "error: roll: level '99999999999'"},
      {"spawn_negative", "spawn -1", "error: spawn: count '-1' must be a whole number"},
      {"spawn_too_many", "spawn 99999999999", "error: spawn: count '99999999999'"},
      {"entry_two_fields", "roll 5 1:2", "error: roll: entry '1:2' must be"},
      {"entry_not_numbers", "spawn 5 a:b:c", "error: spawn: entry 'a:b:c'"},
      {"entry_four_fields", "roll 5 1:2:3:4", "error: roll: entry '1:2:3:4' must be"},
      {"plugin_name_escapes", "plugins.load ../x", "error: plugins.load: invalid plugin name"},
      {"unload_unknown", "plugins.unload Nope", "error: plugins.unload: plugin Nope is not loaded"},
      {"noplayer_alone", "noplayer", "error: noplayer: missing command"},
      {"binary_bytes",
       std::string("\x01\x02\xff\xfe bin\x00"
                   "ary",
                   12),
       "error: line holds"},
      {"overlong_line", "roll " + std::string(70000, '9'), "error: line too long"},
      {"unknown_command", "Quillomarvence.Nope", "unknown command: Quillomarvence.Nope"},
  };
  qm_test::ServerFolder folder;
  folder.write_config(R"({"Chance": 0.5, "MinLevel": 30, "MaxLevel": 150})");
  std::string input;
  for (const auto& bad : cases) input += bad.line + "\nroll 31\nQuillomarvence.Params\n";
  const auto run = folder.run(input + "quit\n");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto lines = run.out_lines();
  ASSERT_EQ(lines.size(), 3 * cases.size()) << run.out;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_TRUE(lines[3 * i].starts_with(cases[i].error)) << lines[3 * i];
    EXPECT_EQ(lines[3 * i + 1], "level 31");
    EXPECT_EQ(lines[3 * i + 2], "chat 0 0 1 1: Chance 0.5; MinLevel 30; MaxLevel 150");
  }
}

}  // namespace
