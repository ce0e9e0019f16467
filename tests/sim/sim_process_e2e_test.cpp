// server-sim as a process: standard descriptors closed at start, the signals that end it, and
// the soak program's usage.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/server_process.h"

namespace {

using qm_test::ServerFolder;
using qm_test::ServerSession;

const std::string kGoodConfig = R"({"Chance": 1, "MinLevel": 30, "MaxLevel": 150})";

// Runs server-sim on `folder` with `input` as standard input, standard error to a file and
// standard output closed. Returns the exit code.
int RunWithStdoutClosed(const ServerFolder& folder, const std::string& input) {
  const std::string in_path = (folder.root() / "stdin.txt").string();
  const std::string err_path = (folder.root() / "stderr.txt").string();
  std::ofstream(in_path, std::ios::binary) << input;
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    const int in = open(in_path.c_str(), O_RDONLY);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || err < 0) _exit(126);
    dup2(in, STDIN_FILENO);
    dup2(err, STDERR_FILENO);
    close(in);
    close(err);
    close(STDOUT_FILENO);
    const std::string root = folder.root().string();
    execl(QM_SERVER_SIM, QM_SERVER_SIM, "--root", root.c_str(), "--trace",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(sim_process_e2e_test, a_closed_standard_output_keeps_answers_out_of_the_log) {
  ServerFolder folder;
  folder.write_config(kGoodConfig);
  ASSERT_EQ(
      RunWithStdoutClosed(folder, "Quillomarvence.Params\nroll 5\nspawn 3\nnoplayer nothing\n"), 0);
  // Every line of the log is a log line; the log tells what the commands answered in its own
  // lines, and none of standard output's own lines reached it.
  const std::string log = folder.server_log();
  std::size_t lines = 0;
  for (std::size_t at = 0; at < log.size(); at = log.find('\n', at) + 1) {
    ++lines;
    const std::string line = log.substr(at, log.find('\n', at) - at);
    EXPECT_TRUE(std::regex_search(line, std::regex(R"(^\d\d/\d\d/\d\d \d\d:\d\d \[ArkApi\]\[)")))
        << line << " in\n"
        << log;
    EXPECT_EQ(line.find("host: "), std::string::npos) << line;
  }
  EXPECT_EQ(lines, 14u) << log;  // 3 of the start, 2 for each command, 3 of the stop
  EXPECT_NE(log.find("[ArkApi][info] roll answered: level 98\r\n"), std::string::npos) << log;

  // The log itself still works: a failed start-up lands there.
  folder.remove_config();
  ASSERT_EQ(RunWithStdoutClosed(folder, ""), 0);
  EXPECT_NE(folder.server_log().find("Can't open levels.json"), std::string::npos)
      << folder.server_log();
}

// A closed standard descriptor that cannot be filled (here /dev/null is a read-only file of the
// test's own, bound over it in a mount namespace of the run's own) stops the start, said with
// the descriptor and the reason on standard error.
TEST(sim_process_e2e_test, a_closed_descriptor_that_cannot_be_filled_is_said) {
  const std::filesystem::path dir = qm_test::MakeTempDir("qm-closed-descriptor-");
  qm_test::WriteFile(dir / "null", "");
  qm_test::RunOptions options;
  options.working_dir = dir;
  const qm_test::ServerRun run = qm_test::RunProgram(
      {"/usr/bin/unshare", "-Urm", "/bin/sh", "-c",
       "mount --bind null /dev/null && mount -o remount,bind,ro /dev/null && exec \"$0\" "
       "--version >&-",
       QM_SERVER_SIM},
      "", options);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "server-sim: standard output is closed and /dev/null cannot be opened in its place: "
            "Read-only file system\n");
  EXPECT_EQ(qm_test::ReadFile(dir / "null"), "");
  std::filesystem::remove_all(dir);
}

// Ctrl-C and SIGTERM while the server waits for a line: the plugin is unloaded as on `quit`, and
// what it logged is in the log file.
TEST(sim_process_e2e_test, interrupt_and_terminate_end_the_session_as_quit_does) {
  const std::vector<std::string> unload{
      "host: RemoveHook APrimalDinoCharacter.GetRandomBaseLevel",
      "host: UnregisterConsoleCommand Quillomarvence.Reload",
      "host: UnregisterConsoleCommand Quillomarvence.Params",
      "host: unloaded Quillomarvence (FMemory outstanding 0)",
  };
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
    ServerFolder folder;
    folder.write_config(kGoodConfig);
    ServerSession session(folder, {"--trace"});
    session.read_until("host: loaded Quillomarvence");
    folder.write_config("{");
    EXPECT_EQ(session.command("Quillomarvence.Reload", "chat ").back(),
              "chat 1 0 0 1: Failed to reload config");
    ASSERT_EQ(kill(session.pid(), signal), 0);
    // Standard input stays open: only the signal can end the wait for the next line.
    EXPECT_EQ(session.read_until("host: unloaded "), unload);
    std::vector<std::string> rest;
    EXPECT_EQ(session.finish(&rest), 0);
    EXPECT_TRUE(rest.empty());
    EXPECT_NE(folder.server_log().find("[Quillomarvence][error] [json.exception.parse_error.101]"),
              std::string::npos)
        << folder.server_log();
  }
}

TEST(sim_process_e2e_test, soak_prints_its_usage_on_help) {
  for (const char* option : {"--help", "-h"}) {
    const auto run = qm_test::RunProgram({QM_SERVER_SOAK, option}, "");
    EXPECT_EQ(run.exit_code, 0) << option;
    EXPECT_EQ(run.out, "usage: server-soak [--cycles N] [--samples K]\n") << option;
  }
  const auto bad = qm_test::RunProgram({QM_SERVER_SOAK, "--cycles"}, "");
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_NE(bad.err.find("usage: server-soak"), std::string::npos) << bad.err;
}

}  // namespace
