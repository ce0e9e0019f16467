// The programs an operator runs say which version they are: `--version` prints the project's
// version and nothing else, and their usage names the option.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "project_version.h"
#include "support/server_process.h"

namespace {

struct Program {
  std::string name;
  std::vector<std::string> command;
};

std::vector<Program> Programs() {
  std::vector<Program> programs{{"server-sim", qm_test::ServerCommand()}};
#ifdef QM_LEVEL_PREVIEW
  programs.push_back({"level-preview",
                      qm_test::EmulatedCommand(qm_test::LevelPreviewUnderTest(QM_LEVEL_PREVIEW))});
#endif
  return programs;
}

std::vector<std::string> With(std::vector<std::string> command, const std::string& argument) {
  command.push_back(argument);
  return command;
}

TEST(program_version_e2e_test, version_prints_the_project_version_alone) {
  // A version as CMake's project(VERSION) takes one, so the generated header is not empty.
  ASSERT_TRUE(std::regex_match(qm::kProjectVersion, std::regex(R"(\d+(\.\d+){0,3})")))
      << qm::kProjectVersion;
  for (const Program& program : Programs()) {
    SCOPED_TRACE(program.name);
    const qm_test::ServerRun run = qm_test::RunProgram(With(program.command, "--version"), "");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out_lines(), std::vector<std::string>{program.name + " " + qm::kProjectVersion});
    EXPECT_EQ(run.err, "");
  }
}

TEST(program_version_e2e_test, usage_names_the_version_option) {
  for (const Program& program : Programs()) {
    SCOPED_TRACE(program.name);
    const qm_test::ServerRun run = qm_test::RunProgram(With(program.command, "--help"), "");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("--version"), std::string::npos) << run.out;
  }
}

// A bad argument is said with what is wrong and the usage, on standard error, with status 2;
// nothing is served.
TEST(program_version_e2e_test, server_sim_says_a_bad_argument_with_its_usage) {
  const struct {
    std::vector<std::string> args;
    std::string said;
  } cases[] = {
      {{"--root"}, "server-sim: --root needs a directory"},
      {{"--trace", "--root"}, "server-sim: --root needs a directory"},
      {{"--root="}, "server-sim: --root needs a directory"},
      {{"--bogus"}, "server-sim: unknown option '--bogus'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    std::vector<std::string> argv = qm_test::ServerCommand();
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const qm_test::ServerRun run = qm_test::RunProgram(argv, "roll 5\n");
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.out, "");
    std::string err = run.err;
    std::erase(err, '\r');  // a Windows build's line ends
    EXPECT_TRUE(err.starts_with(c.said + "\nusage: server-sim [--root DIR] ")) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
  }
}

}  // namespace
