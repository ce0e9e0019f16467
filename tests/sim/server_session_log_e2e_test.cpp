// server-sim as operators run it: the log of a whole session and why it stopped, one server per
// folder, a log that cannot be written, and control bytes in piped input.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "project_version.h"
#include "support/server_process.h"

namespace {

namespace fs = std::filesystem;
using qm_test::ServerFolder;
using qm_test::ServerRun;
using qm_test::ServerSession;

const std::string kGoodConfig = R"({"Chance": 1, "MinLevel": 30, "MaxLevel": 150})";

bool WindowsServer() { return qm_test::PluginUnderTest().ends_with(".dll"); }

// Signals reach the server itself only when no emulator stands between.
bool Emulated() {
  const char* emulator = std::getenv("QM_TEST_EMULATOR");
  return emulator != nullptr && *emulator != '\0';
}

// A path as the server's messages show it: with the system's own separators.
std::string Shown(const fs::path& path) {
  std::string shown = path.string();
  if (WindowsServer()) std::replace(shown.begin(), shown.end(), '/', '\\');
  return shown;
}

std::string PluginFile() { return WindowsServer() ? "Quillomarvence.dll" : "Quillomarvence.so"; }

// The log's lines without their time stamps and line ends; a line without a stamp is kept whole.
std::vector<std::string> LogLines(const std::string& log) {
  static const std::regex stamp(R"(^\d\d/\d\d/\d\d \d\d:\d\d )");
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < log.size()) {
    std::size_t end = log.find('\n', at);
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::regex_replace(line, stamp, ""));
    at = end + 1;
  }
  return lines;
}

const std::string kNewConfig = R"({"Chance": 0.25, "MinLevel": 40, "MaxLevel": 120})";

// What the log holds of a session that loaded the plugin, reloaded a changed file, had its next
// reload fail and stopped for `reason` (`last_command` typed last, if any), the process id left out
// of the first line. Each console command comes before what it made the plugin log, and what it
// answered after.
std::vector<std::string> SessionLog(const ServerFolder& folder, const std::string& reason,
                                    const char* last_command) {
  const std::string version = qm::kProjectVersion;
  std::vector<std::string> lines{
      "[ArkApi][info] server-sim " + version + " started in " + Shown(folder.root()) +
          ", process id ",
      "[ArkApi][info] Loading plugin Quillomarvence (version " + version + ") from " +
          Shown(folder.plugin_dir() / PluginFile()),
      "[ArkApi][info] Plugin Quillomarvence loaded",
      "[ArkApi][info] Console: Quillomarvence.Reload",
      "[ArkApi][info] Quillomarvence.Reload answered: chat 0 1 0 1: Reloaded config",
      "[ArkApi][info] Console: Quillomarvence.Params",
      "[ArkApi][info] Quillomarvence.Params answered: chat 0 0 1 1: Chance 0.25; MinLevel 40; "
      "MaxLevel 120",
      "[ArkApi][info] Console: Quillomarvence.Reload",
      "[Quillomarvence][error] [json.exception.parse_error.101] parse error at 2: syntax error - "
      "unexpected end of input; expected string literal",
      "[ArkApi][info] Quillomarvence.Reload answered: chat 1 0 0 1: Failed to reload config",
      "[ArkApi][info] Console: Quillomarvence.Params",
      "[ArkApi][info] Quillomarvence.Params answered: chat 0 0 1 1: Chance 0.25; MinLevel 40; "
      "MaxLevel 120",
  };
  if (last_command != nullptr)
    lines.push_back(std::string("[ArkApi][info] Console: ") + last_command);
  lines.insert(lines.end(),
               {
                   "[ArkApi][info] Stopping (" + reason + "): unloading the plugins",
                   "[ArkApi][info] Plugin Quillomarvence unloaded (version " + version + ")",
                   "[ArkApi][info] server-sim stopped",
               });
  return lines;
}

// Checks the log of one session against SessionLog, the first line's process id against `pid`
// (any number when negative: the id is the emulated system's own).
void ExpectSessionLog(const ServerFolder& folder, const std::string& reason,
                      const char* last_command, long pid) {
  std::vector<std::string> lines = LogLines(folder.server_log());
  const std::vector<std::string> expected = SessionLog(folder, reason, last_command);
  ASSERT_EQ(lines.size(), expected.size()) << folder.server_log();
  const std::string id = lines[0].substr(std::min(lines[0].size(), expected[0].size()));
  // The rolls' seed follows: 1, the C library's own, when none is given.
  EXPECT_TRUE(pid < 0 ? std::regex_match(id, std::regex("[0-9]+, roll seed 1"))
                      : id == std::to_string(pid) + ", roll seed 1")
      << lines[0];
  lines[0].resize(std::min(lines[0].size(), expected[0].size()));
  EXPECT_EQ(lines, expected);
}

// The process id a session's log gives in its first line.
std::string LoggedProcessId(const std::string& log) {
  std::smatch id;
  EXPECT_TRUE(
      std::regex_search(log, id, std::regex(", process id ([0-9]+), roll seed [0-9]+\r?\n")))
      << log;
  return id.size() > 1 ? id[1].str() : "";
}

// A session that reloads a changed file, then one it cannot read, ended by `stop`: the whole
// story is in the log, the operator's commands and their answers included.
TEST(server_session_log_e2e_test, the_log_tells_a_session_and_why_it_stopped) {
  struct Stop {
    const char* reason;
    int signal;  // 0: ended by its input
    const char* last_line;
  };
  std::vector<Stop> stops{{"quit", 0, "quit"}, {"end of input", 0, nullptr}};
  if (!Emulated()) {
    stops.push_back({"interrupt (SIGINT)", SIGINT, nullptr});
    stops.push_back({"termination request (SIGTERM)", SIGTERM, nullptr});
    stops.push_back({"hang-up (SIGHUP)", SIGHUP, nullptr});
  } else if (WindowsServer()) {
    // Wine hands a SIGINT of its process to the console's handlers as Ctrl-C.
    stops.push_back({"interrupt (Ctrl-C)", SIGINT, nullptr});
  }
  for (const Stop& stop : stops) {
    SCOPED_TRACE(stop.reason);
    ServerFolder folder;
    folder.write_config(kGoodConfig);
    ServerSession session(folder, {"--trace"});
    session.read_until("host: loaded Quillomarvence");
    folder.write_config(kNewConfig);
    EXPECT_EQ(session.command("Quillomarvence.Reload", "chat ").back(),
              "chat 0 1 0 1: Reloaded config");
    EXPECT_EQ(session.command("Quillomarvence.Params", "chat ").back(),
              "chat 0 0 1 1: Chance 0.25; MinLevel 40; MaxLevel 120");
    folder.write_config("{");
    EXPECT_EQ(session.command("Quillomarvence.Reload", "chat ").back(),
              "chat 1 0 0 1: Failed to reload config");
    EXPECT_EQ(session.command("Quillomarvence.Params", "chat ").back(),
              "chat 0 0 1 1: Chance 0.25; MinLevel 40; MaxLevel 120");
    if (stop.last_line != nullptr) session.send(stop.last_line);
    if (stop.signal != 0) {
      ASSERT_EQ(kill(session.pid(), stop.signal), 0);
      // Standard input stays open: only the signal can end the wait for the next line.
      session.read_until("host: unloaded Quillomarvence (FMemory outstanding 0)");
    }
    const long pid = Emulated() ? -1 : session.pid();
    EXPECT_EQ(session.finish(), 0) << session.err();
    ExpectSessionLog(folder, stop.reason, stop.last_line, pid);
    // The console shows what needs a person, not the story: the plugin's error only.
    EXPECT_EQ(session.err().find("[ArkApi][info]"), std::string::npos) << session.err();
  }
}

TEST(server_session_log_e2e_test, each_run_starts_its_own_part_of_the_log) {
  ServerFolder folder;
  folder.write_config(kGoodConfig);
  for (int run = 0; run < 2; ++run) ASSERT_EQ(folder.run("roll 5\n").exit_code, 0);
  const std::vector<std::string> lines = LogLines(folder.server_log());
  // A run that stopped leaves no word of a server that did not.
  ASSERT_EQ(lines.size(), 16u) << folder.server_log();
  EXPECT_EQ(lines[3], "[ArkApi][info] Console: roll 5");
  EXPECT_EQ(lines[4], "[ArkApi][info] roll answered: level 98");  // Chance 1 raises it
  EXPECT_EQ(lines[7], "[ArkApi][info] server-sim stopped");
  EXPECT_TRUE(lines[8].starts_with("[ArkApi][info] server-sim ")) << lines[8];
  EXPECT_NE(lines[8].find(" started in "), std::string::npos) << lines[8];
  EXPECT_TRUE(lines[9].starts_with("[ArkApi][info] Loading plugin ")) << lines[9];
}

const std::regex kRefusal(
    "server-sim: another server-sim( \\(process id ([0-9]+)\\))? is running on (.*); one folder "
    "serves one server at a time: stop that one first, or start this one on another server "
    "folder with --root DIR\r?\n");

// A second server on a folder a running server holds is refused before it loads or logs anything;
// the first one goes on. A folder whose server was killed serves again, and says so.
TEST(server_session_log_e2e_test, one_server_per_folder) {
  ServerFolder folder;
  folder.write_config(kGoodConfig);
  auto first = std::make_unique<ServerSession>(folder, std::vector<std::string>{"--trace"});
  first->read_until("host: loaded Quillomarvence");
  const std::string first_id = LoggedProcessId(folder.server_log());

  const ServerRun second = folder.run("Quillomarvence.Params\n", {"--trace"});
  EXPECT_EQ(second.exit_code, 1);
  EXPECT_EQ(second.out, "");
  std::smatch said;
  ASSERT_TRUE(std::regex_match(second.err, said, kRefusal)) << second.err;
  EXPECT_EQ(said[2].str(), first_id);
  if (!Emulated()) {
    EXPECT_EQ(said[2].str(), std::to_string(first->pid()));
  }
  EXPECT_EQ(said[3].str(), Shown(folder.root()));
  std::vector<std::string> lines = LogLines(folder.server_log());
  ASSERT_EQ(lines.size(), 3u) << folder.server_log();  // the first server's start and load only
  EXPECT_TRUE(lines[2].ends_with("Plugin Quillomarvence loaded")) << lines[2];

  EXPECT_EQ(first->command("Quillomarvence.Params", "chat ").back(),
            "chat 0 0 1 1: Chance 1; MinLevel 30; MaxLevel 150");
  // Killed, it unloads nothing and leaves its id in its record; the next server takes the folder
  // over and says that the last one did not stop, in the log and on the console.
  ASSERT_EQ(kill(first->pid(), SIGKILL), 0);
  first.reset();
  const ServerRun after = folder.run("Quillomarvence.Params\n");
  EXPECT_EQ(after.exit_code, 0) << after.err;
  EXPECT_EQ(after.out_lines(),
            std::vector<std::string>{"chat 0 0 1 1: Chance 1; MinLevel 30; MaxLevel 150"});
  const std::string warning = "[ArkApi][warning] the last server-sim on this folder, process " +
                              first_id + ", ended without stopping";
  // Right after the start line of the new session; the killed one may not have logged its last
  // answer.
  lines = LogLines(folder.server_log());
  const auto start = std::find_if(lines.rbegin(), lines.rend(), [](const std::string& line) {
    return line.starts_with("[ArkApi][info] server-sim ") && line.find(" started in ") != line.npos;
  });
  ASSERT_NE(start, lines.rend()) << folder.server_log();
  const auto at = static_cast<std::size_t>(lines.rend() - start);  // just after the start line
  ASSERT_LT(at + 1, lines.size()) << folder.server_log();
  EXPECT_EQ(at, lines.size() - 8) << folder.server_log();
  EXPECT_EQ(lines[at], warning);
  EXPECT_TRUE(lines[at + 1].starts_with("[ArkApi][info] Loading plugin ")) << lines[at + 1];
  EXPECT_NE(after.err.find(warning), std::string::npos) << after.err;
}

// The lock is the server folder's own: whatever is done to logs/ or the files in it while a server
// runs, a second server is refused, with the first one's id where the system keeps it, and the
// first one goes on; once it stopped the folder serves again.
TEST(server_session_log_e2e_test, one_server_per_folder_whatever_happens_to_the_logs_folder) {
  const struct {
    const char* label;
    const char* command;  // run in the server folder while the first server runs
  } cases[] = {
      {"the record moved away", "mv logs/server-sim.lock logs/server-sim.lock.1"},
      {"the record deleted", "rm logs/server-sim.lock"},
      {"logs moved away", "mv logs logs.1"},
      {"logs deleted", "rm -r logs"},
      {"logs replaced by an empty folder", "mv logs logs.1 && mkdir logs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ServerFolder folder;
    folder.write_config(kGoodConfig);
    auto first = std::make_unique<ServerSession>(folder, std::vector<std::string>{"--trace"});
    first->read_until("host: loaded Quillomarvence");
    const std::string first_id = LoggedProcessId(folder.server_log());
    const std::string command = "cd '" + folder.root().string() + "' && " + c.command;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const bool logs_kept = std::string(c.label).starts_with("the record");

    const ServerRun second = folder.run("Quillomarvence.Params\n", {"--trace"});
    EXPECT_EQ(second.exit_code, 1);
    EXPECT_EQ(second.out, "");
    std::smatch said;
    ASSERT_TRUE(std::regex_match(second.err, said, kRefusal)) << second.err;
    // Linux's table of locks names the holder whatever became of its record.
    if (!WindowsServer() || said[1].matched) {
      EXPECT_EQ(said[2].str(), first_id);
    }
    EXPECT_EQ(said[3].str(), Shown(folder.root()));
    // The second server made and logged nothing anywhere.
    if (!logs_kept) {
      EXPECT_EQ(fs::exists(folder.root() / "logs"), std::string(c.label).ends_with("folder"));
      EXPECT_FALSE(fs::exists(folder.root() / "logs" / "server.log"));
    }
    EXPECT_EQ(LogLines(logs_kept ? folder.server_log()
                       : fs::exists(folder.root() / "logs.1")
                           ? qm_test::ReadFile(folder.root() / "logs.1" / "server.log")
                           : std::string("(deleted)"))
                  .size(),
              logs_kept || fs::exists(folder.root() / "logs.1") ? 3u : 1u);

    EXPECT_EQ(first->command("Quillomarvence.Params", "chat ").back(),
              "chat 0 0 1 1: Chance 1; MinLevel 30; MaxLevel 150");
    first->send("quit");
    EXPECT_EQ(first->finish(), 0) << first->err();
    first.reset();
    const ServerRun third = folder.run("Quillomarvence.Params\n");
    EXPECT_EQ(third.exit_code, 0) << third.err;
    EXPECT_EQ(third.out_lines(),
              std::vector<std::string>{"chat 0 0 1 1: Chance 1; MinLevel 30; MaxLevel 150"});
    // The first one stopped: nothing says otherwise.
    EXPECT_EQ(third.err.find("ended without stopping"), std::string::npos) << third.err;
    EXPECT_EQ(folder.server_log().find("ended without stopping"), std::string::npos);
  }
}

// Where the system's table of locks cannot name the holder (here it is hidden behind an empty file
// in a mount namespace of the run's own), its record does; a record that is gone, or not one, or
// a named pipe put in its place (never waited on) leaves the id out.
TEST(server_session_log_e2e_test, the_holder_is_named_by_its_record_where_the_system_cannot) {
  if (WindowsServer() || Emulated()) GTEST_SKIP() << "Linux's table of locks";
  const fs::path dir = qm_test::MakeTempDir("qm-no-lock-table-");
  qm_test::WriteFile(dir / "empty", "");
  const struct {
    const char* label;
    const char* command;  // run in the logs folder first
    bool named;
  } cases[] = {
      {"the record as it is", "true", true},
      {"no record", "rm server-sim.lock", false},
      {"notes in its place", "rm server-sim.lock && echo notes > server-sim.lock", false},
      {"a named pipe in its place", "rm server-sim.lock && mkfifo server-sim.lock", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ServerFolder folder;
    folder.write_config(kGoodConfig);
    ServerSession first(folder, {"--trace"});
    first.read_until("host: loaded Quillomarvence");
    const std::string command = "cd '" + (folder.root() / "logs").string() + "' && " + c.command;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::vector<std::string> argv = {"/usr/bin/unshare", "-Urm", "/bin/sh", "-c",
                                     "mount --bind empty /proc/locks && exec \"$0\" \"$@\""};
    for (const std::string& word : qm_test::ServerCommand()) argv.push_back(word);
    argv.insert(argv.end(), {"--root", folder.root().string()});
    qm_test::RunOptions options;
    options.working_dir = dir;
    const ServerRun second = qm_test::RunProgram(argv, "Quillomarvence.Params\n", options);
    EXPECT_EQ(second.exit_code, 1);
    EXPECT_EQ(second.out, "");
    std::smatch said;
    ASSERT_TRUE(std::regex_match(second.err, said, kRefusal)) << second.err;
    EXPECT_EQ(said[1].matched, c.named) << second.err;
    if (c.named) {
      EXPECT_EQ(said[2].str(), std::to_string(first.pid()));
    }
    first.send("quit");
    EXPECT_EQ(first.finish(), 0) << first.err();
  }
  fs::remove_all(dir);
}

// A server of an earlier release locks only its record, logs/server-sim.lock: one that holds it
// keeps this one out too, named by the id in the record, and the record stays as it was.
TEST(server_session_log_e2e_test, a_server_that_locks_only_the_record_keeps_the_folder) {
  if (WindowsServer()) GTEST_SKIP() << "the record's lock is taken here as Linux takes it";
  ServerFolder folder;
  folder.write_config(kGoodConfig);
  fs::create_directories(folder.root() / "logs");
  const fs::path record = folder.root() / "logs" / "server-sim.lock";
  qm_test::WriteFile(record, "4242\n");
  const int held = open(record.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  const ServerRun run = folder.run("Quillomarvence.Params\n");
  close(held);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "");
  std::smatch said;
  ASSERT_TRUE(std::regex_match(run.err, said, kRefusal)) << run.err;
  EXPECT_EQ(said[2].str(), "4242");
  EXPECT_EQ(qm_test::ReadFile(record), "4242\n");
  EXPECT_FALSE(fs::exists(folder.root() / "logs" / "server.log"));
}

// A lock file that holds something else, or is no plain file, is no server's: never changed, and
// the server does not start there.
TEST(server_session_log_e2e_test, a_lock_file_server_sim_did_not_make_is_left_alone) {
  struct Case {
    const char* label;
    const char* kind;  // "file", "fifo" or "link" (to a file of notes)
    std::string said;  // after "server-sim: cannot take the server folder's lock: <lock>"
  };
  std::vector<Case> cases{{"notes of an operator", "file",
                           " holds something else than a process id, so it was not made by "
                           "server-sim; move it away"}};
  if (!WindowsServer()) {
    cases.push_back(
        {"a named pipe", "fifo", " is not a regular file, so it was not made by server-sim"});
    cases.push_back({"a link", "link", ": cannot open it: Too many levels of symbolic links"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ServerFolder folder;
    folder.write_config(kGoodConfig);
    fs::create_directories(folder.root() / "logs");
    const fs::path lock = folder.root() / "logs" / "server-sim.lock";
    const fs::path notes = folder.root() / "notes.txt";
    qm_test::WriteFile(notes, "operator's notes\n");
    if (std::string(c.kind) == "file") fs::copy_file(notes, lock);
    if (std::string(c.kind) == "fifo") {
      ASSERT_EQ(mkfifo(lock.c_str(), 0600), 0);
    }
    if (std::string(c.kind) == "link") fs::create_symlink(notes, lock);
    const ServerRun run = folder.run("Quillomarvence.Params\n");
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(
        run.err.find("server-sim: cannot take the server folder's lock: " + Shown(lock) + c.said),
        std::string::npos)
        << run.err;
    EXPECT_EQ(qm_test::ReadFile(notes), "operator's notes\n");
    if (std::string(c.kind) == "file") {
      EXPECT_EQ(qm_test::ReadFile(lock), "operator's notes\n");
    }
    EXPECT_FALSE(fs::exists(folder.root() / "logs" / "server.log"));
  }
}

// A log file that reaches the largest size the system allows: said once on the console, in the
// host's words; the server goes on and ends with status 1.
TEST(server_session_log_e2e_test, a_log_that_cannot_be_written_fails_the_run_once_said) {
  if (Emulated()) GTEST_SKIP() << "the file size limit is the Linux process's";
  ServerFolder folder;
  folder.write_config(kGoodConfig);
  fs::create_directories(folder.root() / "logs");
  // An earlier session's log that leaves room for a line or two.
  constexpr long long kLimit = 4096;
  qm_test::WriteFile(folder.root() / "logs" / "server.log", std::string(kLimit - 200, '.') + "\n");
  std::vector<std::string> argv = qm_test::ServerCommand();
  argv.insert(argv.end(), {"--root", folder.root().string(), "--trace"});
  qm_test::RunOptions options;
  options.file_size_limit = kLimit;
  ServerSession session(argv, options, qm_test::MakeTempDir("qm-log-limit-") / "stderr.txt");
  session.read_until("host: loaded Quillomarvence");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(session.command("Quillomarvence.Params", "chat ").back(),
              "chat 0 0 1 1: Chance 1; MinLevel 30; MaxLevel 150");
  }
  EXPECT_EQ(session.finish(), 1);
  const std::string said = "server-sim: Cannot write the log to " +
                           Shown(folder.root() / "logs" / "server.log") +
                           ": File too large; the server goes on and will exit with status 1\n";
  const std::string err = session.err();
  const std::size_t at = err.find(said);
  EXPECT_NE(at, std::string::npos) << err;
  EXPECT_EQ(err.find("Cannot write the log", at + said.size()), std::string::npos) << err;
  EXPECT_LE(fs::file_size(folder.root() / "logs" / "server.log"), kLimit);
}

// A log file that cannot be opened stops the start with the system's reason, the path shown with
// the system's separators.
TEST(server_session_log_e2e_test, a_log_that_cannot_be_opened_is_named_with_the_reason) {
  ServerFolder folder;
  folder.write_config(kGoodConfig);
  fs::create_directories(folder.root() / "logs" / "server.log");
  const ServerRun run = folder.run("Quillomarvence.Params\n");
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "");
  const std::string said = "server-sim: cannot open the server log " +
                           Shown(folder.root() / "logs" / "server.log") + ": " +
                           (WindowsServer() ? "Permission denied" : "Is a directory");
  EXPECT_TRUE(run.err.starts_with(said)) << run.err;
}

// Piped input is read as bytes on every system: a Ctrl-Z byte is a control byte, refused, and the
// lines after it still run; CR LF ends a line.
TEST(server_session_log_e2e_test, a_ctrl_z_byte_in_piped_input_is_refused_and_the_session_goes_on) {
  ServerFolder folder;
  folder.write_config(R"({"Chance": 0, "MinLevel": 30, "MaxLevel": 150})");
  const ServerRun run = folder.run("roll 5\r\n\x1aroll 7\r\n\x1a\nroll 6\r\n");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out_lines(), (std::vector<std::string>{
                                 "level 5",
                                 "error: line holds control byte 0x1a at column 1",
                                 "error: line holds control byte 0x1a at column 1",
                                 "level 6",
                             }));
  EXPECT_NE(folder.server_log().find("Stopping (end of input)"), std::string::npos);
}

}  // namespace
