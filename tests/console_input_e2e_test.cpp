// Bad console input to server-sim: one clear error line each, and the server keeps running.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/server_process.h"

namespace {

// Runs server-sim once per table row, feeding it a bad line, then two good commands and quit. Each
// row supplies the input and the start of its expected answer; the test body reads it through
// GetParam and checks exit code, line count and the three answers in order.
struct BadLine {
  const char* name;
  std::string line;
  std::string error;  // the start of the one line server-sim answers with
};

class BadConsoleInput : public testing::TestWithParam<BadLine> {};

TEST_P(BadConsoleInput, answers_one_error_line_and_keeps_serving) {
  qm_test::ServerFolder folder;
  folder.write_config(R"({"Chance": 0.5, "MinLevel": 30, "MaxLevel": 150})");
  // Level 31 is not below MinLevel 30, so no random raise applies and its answer is fixed; Params
  // then shows the configured values still in force.
  const auto run = folder.run(GetParam().line + "\nroll 31\nQuillomarvence.Params\nquit\n");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const auto lines = run.out_lines();
  // Exactly three lines means no leftover of the bad one, such as the tail of the 70005-byte line,
  // was answered as another command; stopping here also keeps the indexing below in range.
  ASSERT_EQ(lines.size(), 3u) << run.out;
  EXPECT_TRUE(lines[0].starts_with(GetParam().error)) << lines[0];
  EXPECT_EQ(lines[1], "level 31");
  EXPECT_EQ(lines[2], "chat 0 0 1 1: Chance 0.5; MinLevel 30; MaxLevel 150");
}

// The length 12 keeps the bytes after the embedded NUL, and the split literal stops \x00 from
// taking the a of ary as a hex digit. Names become test-name suffixes, so they must be unique.
INSTANTIATE_TEST_SUITE_P(
    Lines, BadConsoleInput,
    testing::Values(BadLine{"roll_without_level", "roll", "error: roll: missing <level>"},
                    BadLine{"roll_not_a_number", "roll x", "error: roll: level 'x' is not a whole number"},
                    BadLine{"roll_out_of_range", "roll 99999999999", "error: roll: level '99999999999'"},
                    BadLine{"spawn_negative", "spawn -1", "error: spawn: count '-1' must be a whole number"},
                    BadLine{"spawn_too_many", "spawn 99999999999", "error: spawn: count '99999999999'"},
                    BadLine{"entry_two_fields", "roll 5 1:2", "error: roll: entry '1:2' must be"},
                    BadLine{"entry_not_numbers", "spawn 5 a:b:c", "error: spawn: entry 'a:b:c'"},
                    BadLine{"entry_four_fields", "roll 5 1:2:3:4", "error: roll: entry '1:2:3:4' must be"},
                    BadLine{"plugin_name_escapes", "plugins.load ../x", "error: plugins.load: invalid plugin name"},
                    BadLine{"unload_unknown", "plugins.unload Nope", "error: plugins.unload: plugin Nope is not loaded"},
                    BadLine{"noplayer_alone", "noplayer", "error: noplayer: missing command"},
                    BadLine{"binary_bytes", std::string("\x01\x02\xff\xfe bin\x00" "ary", 12), "error: line holds"},
                    BadLine{"overlong_line", "roll " + std::string(70000, '9'), "error: line too long"},
                    BadLine{"unknown_command", "Quillomarvence.Nope", "unknown command: Quillomarvence.Nope"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
