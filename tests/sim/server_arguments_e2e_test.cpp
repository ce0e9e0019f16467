// server-sim's command line: each bad argument refused with its reason and the usage (status 2),
// and --seed, which chooses where the rolls' sequence starts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/server_process.h"

namespace {

using qm_test::ServerFolder;
using qm_test::ServerRun;
using qm_test::WithLf;

// Holds the whole line with its line end: a refusal must end with exactly this text and the help
// must begin with it, so a change to the server's usage has to be made here too.
const std::string kUsage =
    "usage: server-sim [--root DIR] [--seed N] [--trace] [--version] [--help]\n";

// Each argument stays an element of its own after the command's words, so an empty string or "1 "
// is kept as given, neither dropped nor split.
std::vector<std::string> Server(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = qm_test::ServerCommand();
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return argv;
}

TEST(server_arguments_e2e_test, a_bad_argument_is_refused_with_its_reason_and_the_usage) {
  // The seeds sit at the edges of what is taken: 4294967296 is one past the largest 32-bit value,
  // and '/' and ':' are the ASCII neighbours of '0' and '9', which a digit check off by one would
  // let through. "--rooted" must not pass as --root on its prefix.
  const struct {
    std::vector<std::string> arguments;
    std::string problem;
  } cases[] = {
      {{"--root"}, "--root needs a directory"},
      {{"--trace", "--root"}, "--root needs a directory"},
      {{"--root="}, "--root needs a directory"},
      {{"--rooted"}, "unknown option '--rooted'"},
      {{"--seed"}, "--seed needs a number"},
      {{"--seed", "x"}, "--seed takes a whole number from 0 to 4294967295, not 'x'"},
      {{"--seed", ""}, "--seed takes a whole number from 0 to 4294967295, not ''"},
      {{"--seed", "4294967296"},
       "--seed takes a whole number from 0 to 4294967295, not '4294967296'"},
      {{"--seed", "99999999999"},
       "--seed takes a whole number from 0 to 4294967295, not '99999999999'"},
      {{"--seed=-1"}, "--seed takes a whole number from 0 to 4294967295, not '-1'"},
      {{"--seed=+1"}, "--seed takes a whole number from 0 to 4294967295, not '+1'"},
      {{"--seed", "/"}, "--seed takes a whole number from 0 to 4294967295, not '/'"},
      {{"--seed", ":"}, "--seed takes a whole number from 0 to 4294967295, not ':'"},
      {{"--seed", "0x10"}, "--seed takes a whole number from 0 to 4294967295, not '0x10'"},
      {{"--seed", "1 "}, "--seed takes a whole number from 0 to 4294967295, not '1 '"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const ServerRun run = qm_test::RunProgram(Server(c.arguments), "");
    EXPECT_EQ(run.exit_code, 2);
    // Compared whole, so a second message or a repeated usage fails too.
    EXPECT_EQ(WithLf(run.err), "server-sim: " + c.problem + "\n" + kUsage);
    EXPECT_EQ(run.out, "");
  }
}

TEST(server_arguments_e2e_test, help_names_the_seed) {
  const ServerRun run = qm_test::RunProgram(Server({"--help"}), "");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const std::string out = WithLf(run.out);
  EXPECT_TRUE(out.starts_with(kUsage)) << out;
  // Matched with its line break and indentation: wrapping the help text differently fails here.
  EXPECT_NE(out.find("  --seed N    start the rolls' random sequence from seed N, 0 to 4294967295 "
                     "(default 1: the\n              same sequence at every start, as the C "
                     "library's rand has it)\n"),
            std::string::npos)
      << out;
}

// The same rolls at every start from the same seed, 1 when none is given, on both systems (the
// Windows build's are the C runtime's own); the log's first line names the seed.
TEST(server_arguments_e2e_test, the_seed_chooses_the_rolls_sequence) {
  const struct {
    std::vector<std::string> arguments;
    std::vector<std::string> rolls;
    // The seed as the log prints it, a plain number: "0004294967295" is logged as 4294967295, so
    // leading zeros neither count against the range nor show.
    std::string seed;
  } cases[] = {
      {{}, {"level 98", "level 127", "level 1"}, "1"},
      {{"--seed", "1"}, {"level 98", "level 127", "level 1"}, "1"},
      {{"--seed", "2"}, {"level 137", "level 12", "level 1"}, "2"},
      {{"--seed=7"}, {"level 94", "level 55", "level 54"}, "7"},
      {{"--seed", "0"}, {"level 58", "level 12", "level 62"}, "0"},
      {{"--seed", "4294967295"}, {"level 139", "level 71", "level 1"}, "4294967295"},
      {{"--seed", "0004294967295"}, {"level 139", "level 71", "level 1"}, "4294967295"},
      {{"--seed", "9"}, {"level 52", "level 12", "level 1"}, "9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    // A new folder for each case, because the log keeps earlier runs and its first line would
    // otherwise name the first case's seed.
    ServerFolder folder;
    // With a chance of one half the sequence decides both whether a level is raised and to what:
    // seed 2 raises the first 12 to 137 and leaves the second 12 and the 1 alone.
    folder.write_config(R"({"Chance": 0.5, "MinLevel": 30, "MaxLevel": 150})");
    const ServerRun run = folder.run("roll 12\nroll 12\nroll 1\n", c.arguments);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out_lines(), c.rolls);
    const std::string log = WithLf(folder.server_log());
    const std::string first = log.substr(0, log.find('\n'));
    // The words before the number make it match whole: seed 7 would not pass for 17.
    EXPECT_TRUE(first.ends_with(", roll seed " + c.seed)) << first;
  }
}

}  // namespace
