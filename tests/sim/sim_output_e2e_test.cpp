// server-sim's standard output failing (a full disk, a reader that went away) and a folder that is
// not a server folder: what the server says and does, and its exit status.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "sim/console/console_input.h"
#include "support/server_process.h"

namespace {

namespace fs = std::filesystem;
using qm_test::ServerFolder;
using qm_test::ServerRun;
using qm_test::ServerSession;

const std::string kGoodConfig = R"({"Chance": 1, "MinLevel": 30, "MaxLevel": 150})";
const std::string kFullDisk = "annot write the output: No space left on device";

std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

// Runs `argv` with `input` on standard input, standard output on /dev/full and standard error
// captured.
ServerRun RunIntoFullDevice(const std::vector<std::string>& argv, const std::string& input) {
  qm_test::RunOptions options;
  options.output = "/dev/full";
  return qm_test::RunProgram(argv, input, options);
}

std::vector<std::string> ServerWith(std::initializer_list<std::string> args) {
  std::vector<std::string> argv = qm_test::ServerCommand();
  argv.insert(argv.end(), args);
  return argv;
}

TEST(sim_output_e2e_test, a_full_disk_fails_every_mode_once_said) {
  const std::vector<std::string> modes[] = {{"--help"}, {"--version"}};
  for (const auto& mode : modes) {
    SCOPED_TRACE(mode[0]);
    std::vector<std::string> argv = qm_test::ServerCommand();
    argv.insert(argv.end(), mode.begin(), mode.end());
    const ServerRun run = RunIntoFullDevice(argv, "");
    EXPECT_EQ(run.exit_code, 1);
    std::string err = run.err;
    std::erase(err, '\r');  // a Windows build's line ends
    EXPECT_EQ(err, "server-sim: cannot write the output: No space left on device\n");
  }

  // A session: every answer fails, the first failure is said once, on standard error and in the
  // log, and the commands still run.
  for (const bool trace : {false, true}) {
    SCOPED_TRACE(trace ? "--trace" : "no trace");
    ServerFolder folder;
    folder.write_config(kGoodConfig);
    std::vector<std::string> argv = ServerWith({"--root", folder.root().string()});
    if (trace) argv.push_back("--trace");
    const ServerRun run =
        RunIntoFullDevice(argv, "Quillomarvence.Params\nroll 5\nQuillomarvence.Reload\nquit\n");
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(Occurrences(run.err, kFullDisk), 1u) << run.err;
    EXPECT_EQ(Occurrences(folder.server_log(), kFullDisk), 1u) << folder.server_log();
  }
}

// A write that fails while the plugins load (the trace of a failed start) is said right after
// loading, before the console's hints, not only at the next command or the end.
TEST(sim_output_e2e_test, a_failure_while_loading_is_said_before_the_hints) {
  ServerFolder folder;  // no levels.json: the plugin does not start
  const ServerRun run =
      RunIntoFullDevice(ServerWith({"--root", folder.root().string(), "--trace"}), "");
  EXPECT_EQ(run.exit_code, 1);
  const std::size_t said = run.err.find(kFullDisk);
  const std::size_t hint = run.err.find("plugin Quillomarvence did not start: ");
  ASSERT_NE(said, std::string::npos) << run.err;
  ASSERT_NE(hint, std::string::npos) << run.err;
  EXPECT_LT(said, hint) << run.err;
}

// The Forgetful test plugin, which the host must clean up after when it is unloaded: its
// warnings in the log show that the unload ran.
std::string ForgetfulUnderTest() {
  const char* chosen = std::getenv("QM_TEST_FORGETFUL_PLUGIN");
  return chosen != nullptr && *chosen != '\0' ? chosen : QM_FORGETFUL_PLUGIN_PATH;
}

TEST(sim_output_e2e_test, a_reader_that_goes_away_leaves_the_server_running) {
  ServerFolder folder;
  folder.write_config(kGoodConfig);
  const fs::path forgetful = ForgetfulUnderTest();
  fs::create_directories(folder.root() / "ArkApi" / "Plugins" / "Forgetful");
  fs::copy_file(forgetful, folder.root() / "ArkApi" / "Plugins" / "Forgetful" /
                               ("Forgetful" + forgetful.extension().string()));
  ServerSession session(folder, {"--trace"});
  EXPECT_EQ(session.command("Quillomarvence.Params", "chat ").back(),
            "chat 0 0 1 1: Chance 1; MinLevel 30; MaxLevel 150");
  session.close_output();

  // The answer to this one finds no reader; the reload itself happens, and logs why it failed.
  folder.write_config("{");
  session.send("Quillomarvence.Reload");
  // Said when it happens, while the server goes on: a generous guard, not a measure of speed.
  for (int waited = 0; session.err().find("annot write the output: ") == std::string::npos;
       ++waited) {
    ASSERT_LT(waited, 600) << "no word of the failed write; stderr: " << session.err();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  session.send("roll 5");
  EXPECT_EQ(session.finish(), 1);
  const std::string log = folder.server_log();
  EXPECT_NE(log.find("[Quillomarvence][error] [json.exception.parse_error.101]"), std::string::npos)
      << log;
  EXPECT_NE(log.find("Plugin Forgetful left hook APrimalDinoCharacter.GetRandomBaseLevel "
                     "installed; removed it"),
            std::string::npos)
      << log;
  EXPECT_EQ(Occurrences(log, "annot write the output: "), 1u) << log;
  EXPECT_EQ(Occurrences(session.err(), "annot write the output: "), 1u) << session.err();
  // Said in words on every system, not as the C library's errno text.
  EXPECT_NE(log.find("[ArkApi][error] Cannot write the output: the reader closed the pipe; the "
                     "server goes on and will exit with status 1"),
            std::string::npos)
      << log;
}

// A reader that goes away after the last answer: the unload's trace is the first write to fail,
// and it is said too, at the end.
TEST(sim_output_e2e_test, a_write_failing_first_at_the_unload_is_said) {
  ServerFolder folder;
  folder.write_config(kGoodConfig);
  ServerSession session(folder, {"--trace"});
  EXPECT_EQ(session.command("roll 5", "level ").back().substr(0, 6), "level ");
  session.close_output();
  EXPECT_EQ(session.finish(), 1);
  EXPECT_EQ(Occurrences(folder.server_log(), "annot write the output: "), 1u)
      << folder.server_log();
  EXPECT_EQ(Occurrences(session.err(), "annot write the output: "), 1u) << session.err();
}

// The answer to an overlong line that fails to be written is said right away: before the
// unload's warnings of a plugin that forgets its hook, not at the end.
TEST(sim_output_e2e_test, a_failed_answer_to_an_overlong_line_is_said_at_once) {
  ServerFolder folder;
  folder.write_config(kGoodConfig);
  const fs::path forgetful = ForgetfulUnderTest();
  fs::create_directories(folder.root() / "ArkApi" / "Plugins" / "Forgetful");
  fs::copy_file(forgetful, folder.root() / "ArkApi" / "Plugins" / "Forgetful" /
                               ("Forgetful" + forgetful.extension().string()));
  const ServerRun run = RunIntoFullDevice(ServerWith({"--root", folder.root().string()}),
                                          std::string(sim::kMaxLineBytes + 10, 'x') + "\n");
  EXPECT_EQ(run.exit_code, 1);
  const std::string log = folder.server_log();
  const std::size_t said = log.find("annot write the output: ");
  const std::size_t unloaded = log.find("Plugin Forgetful left ");
  ASSERT_NE(said, std::string::npos) << log;
  ASSERT_NE(unloaded, std::string::npos) << log;
  EXPECT_LT(said, unloaded) << log;
  // The operator's line is told in the log too, not its bytes.
  const std::size_t typed =
      log.find("[ArkApi][info] Console: a line of more than 65536 bytes, ignored\r\n");
  ASSERT_NE(typed, std::string::npos) << log;
  EXPECT_LT(typed, said) << log;
  EXPECT_EQ(log.find("xxxxx"), std::string::npos);
}

// Standard error on a full device (the device bound over a file of the test's own folder, in a
// mount namespace of the run's own): each of the plugin's error lines fails to reach it; that is
// said once, in the log file, the session goes on and the run ends with status 1.
TEST(sim_output_e2e_test, a_full_standard_error_is_said_in_the_log_and_fails_the_run) {
  ServerFolder folder;  // no levels.json: the plugin does not start, and says why
  const fs::path dir = qm_test::MakeTempDir("qm-full-stderr-");
  qm_test::WriteFile(dir / "full", "");
  std::vector<std::string> argv = {"/usr/bin/unshare", "-Urm", "/bin/sh", "-c",
                                   "mount --bind /dev/full full && exec \"$0\" \"$@\" 2>full"};
  for (const std::string& word : ServerWith({"--root", folder.root().string()})) {
    argv.push_back(word);
  }
  qm_test::RunOptions options;
  options.working_dir = dir;
  const ServerRun run =
      qm_test::RunProgram(argv, "roll 5\nplugins.load Quillomarvence\nroll 6\nquit\n", options);
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_EQ(run.out_lines(), (std::vector<std::string>{
                                 "level 5",
                                 "error: plugins.load: Can't open levels.json",
                                 "level 6",
                             }));
  const std::string log = folder.server_log();
  EXPECT_EQ(Occurrences(log, "Cannot write the log to "), 1u) << log;
  EXPECT_NE(log.find("[ArkApi][error] Cannot write the log to standard error: No space left on "
                     "device; the server goes on and will exit with status 1\r\n"),
            std::string::npos)
      << log;
  // The lines standard error missed are all in the log.
  EXPECT_EQ(Occurrences(log, "[Quillomarvence][error] Can't open levels.json"), 2u) << log;
  EXPECT_EQ(qm_test::ReadFile(dir / "full"), "");
  fs::remove_all(dir);
}

// Standard error a pipe whose reader is gone: said in the log in the system's words, the session
// goes on, and the run ends with status 1.
TEST(sim_output_e2e_test, a_standard_error_nobody_reads_is_said_in_the_log) {
  ServerFolder folder;  // no levels.json: the plugin's error goes to standard error
  const fs::path dir = qm_test::MakeTempDir("qm-gone-stderr-");
  qm_test::WriteFile(dir / "in.txt", "roll 5\nquit\n");
  std::vector<std::string> argv = ServerWith({"--root", folder.root().string()});
  std::vector<char*> args;
  for (std::string& word : argv) args.push_back(word.data());
  args.push_back(nullptr);
  int gone[2];
  ASSERT_EQ(pipe(gone), 0);
  close(gone[0]);  // no reader, before anything is written
  const std::string in = (dir / "in.txt").string();
  const std::string out = (dir / "out.txt").string();
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int input = open(in.c_str(), O_RDONLY);
    const int output = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (input < 0 || output < 0) _exit(126);
    dup2(input, STDIN_FILENO);
    dup2(output, STDOUT_FILENO);
    dup2(gone[1], STDERR_FILENO);
    execv(args[0], args.data());
    _exit(127);
  }
  close(gone[1]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::string shown = qm_test::ReadFile(dir / "out.txt");
  std::erase(shown, '\r');
  EXPECT_EQ(shown, "level 5\n");
  const std::string log = folder.server_log();
  EXPECT_EQ(Occurrences(log, "Cannot write the log to "), 1u) << log;
  EXPECT_NE(log.find("[ArkApi][error] Cannot write the log to standard error: Broken pipe; the "
                     "server goes on and will exit with status 1\r\n"),
            std::string::npos)
      << log;
  fs::remove_all(dir);
}

// A logs folder that cannot be made (a file in its place) is said with the system's reason, and on
// Linux, where no path limit comes near, with no word of one.
TEST(sim_output_e2e_test, a_logs_folder_that_cannot_be_made_is_said) {
  ServerFolder folder;
  folder.write_config(kGoodConfig);
  qm_test::WriteFile(folder.root() / "logs", "not a folder");
  const ServerRun run = folder.run("");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(run.err.starts_with("server-sim: cannot create ")) << run.err;
  EXPECT_EQ(run.err.find("MAX_PATH"), std::string::npos) << run.err;
  if (fs::path(qm_test::PluginUnderTest()).extension() != ".dll") {
    EXPECT_EQ(run.err, "server-sim: cannot create " + (folder.root() / "logs").string() +
                           ": Not a directory\n");
  }
}

// A folder with no ArkApi/Plugins, given with --root or started in: said at start with the folder
// and what to do; the server still serves and makes no logs folder there. A server folder whose
// plugins folder is empty is no wrong folder.
TEST(sim_output_e2e_test, a_folder_without_plugins_is_named_at_start) {
  const std::string advice =
      ", so no plugins to load and no log file; start server-sim in the server folder, or give "
      "it with --root DIR";
  for (const bool plugins_folder : {false, true}) {
    for (const bool inside : {false, true}) {
      SCOPED_TRACE(std::string(plugins_folder ? "with" : "without") + " ArkApi/Plugins, " +
                   (inside ? "started inside" : "--root"));
      const fs::path dir = qm_test::MakeTempDir("qm-not-a-server-");
      if (plugins_folder) fs::create_directories(dir / "ArkApi" / "Plugins");
      std::vector<std::string> argv = qm_test::ServerCommand();
      qm_test::RunOptions options;
      if (inside) {
        options.working_dir = dir;
      } else {
        argv.insert(argv.end(), {"--root", dir.string()});
      }
      const ServerRun run = qm_test::RunProgram(argv, "plugins.list\nquit\n", options);
      EXPECT_EQ(run.exit_code, 0) << run.err;
      ASSERT_EQ(run.out_lines().size(), 1u) << run.out;
      EXPECT_TRUE(run.out_lines()[0].starts_with("no plugins in ")) << run.out;
      const std::size_t said = run.err.find("server-sim: no ArkApi");
      if (plugins_folder) {
        EXPECT_EQ(said, std::string::npos) << run.err;
        EXPECT_TRUE(fs::is_regular_file(dir / "logs" / "server.log"));
      } else {
        ASSERT_NE(said, std::string::npos) << run.err;
        const std::string line = run.err.substr(said, run.err.find('\n', said) - said);
        EXPECT_NE(line.find(" folder in "), std::string::npos) << line;
        EXPECT_NE(line.find(dir.filename().string() + advice), std::string::npos) << line;
        EXPECT_FALSE(fs::exists(dir / "logs"));
      }
      fs::remove_all(dir);
    }
  }
}

}  // namespace
