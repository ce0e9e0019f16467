// Runs server-sim on a server folder of its own, for end-to-end tests. The server, the plugin
// and an emulator to run the server through can be chosen by environment variables, so the same
// tests drive another build's server (a Windows one under Wine, say):
//   QM_TEST_SERVER_SIM  the server program (default: this build's server-sim)
//   QM_TEST_PLUGIN      the plugin library placed in server folders (default: this build's)
//   QM_TEST_EMULATOR    a program, with arguments separated by ';', that runs the server
// The folder part is portable; starting processes (run, RunProgram, ServerSession) is POSIX only.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace qm_test {

// What one run of server-sim printed, and how it ended.
struct ServerRun {
  int exit_code = -1;
  std::string out;
  std::string err;
  // Standard output split into lines (without line ends).
  std::vector<std::string> out_lines() const;
};

// Where and with what a program runs, beyond its arguments and standard input.
// Every member has a default initialiser, so a brace list may end after the members it sets.
struct RunOptions {
  std::filesystem::path working_dir{};     // empty: the test's own
  std::vector<std::string> environment{};  // NAME=value, set for the program only
  std::filesystem::path output{};  // standard output goes there (/dev/full, say); empty: into `out`
  // The largest file the program may write, in bytes, with SIGXFSZ ignored so that a write beyond
  // it fails (EFBIG) instead of ending the program; negative: no limit. POSIX only.
  long long file_size_limit = -1;
};

// A fresh server folder below the system's temporary directory, removed again at the end:
// the plugin at ArkApi/Plugins/Quillomarvence/Quillomarvence.so (.dll for a Windows plugin),
// and levels.json on request.
class ServerFolder {
 public:
  // kWithPlugin copies the built plugin in; kConfigOnly lays out the folders only, for in-process
  // tests that need no plugin binary. A `name` (UTF-8) names the server folder itself, below a
  // fresh temporary folder of its own.
  enum Contents { kWithPlugin, kConfigOnly };
  explicit ServerFolder(Contents contents = kWithPlugin, const std::string& name = "");
  ~ServerFolder();
  ServerFolder(const ServerFolder&) = delete;
  ServerFolder& operator=(const ServerFolder&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path plugin_dir() const;
  std::filesystem::path config_path() const;

  // Writes levels.json with exactly these bytes.
  void write_config(const std::string& bytes) const;
  void remove_config() const;
  // The host's log file, as written so far.
  std::string server_log() const;

  // Runs `server-sim --root <root> [extra args]` with `input` on standard input.
  ServerRun run(const std::string& input, const std::vector<std::string>& extra_args = {}) const;

 private:
  std::filesystem::path removed_;  // the temporary folder that holds it all
  std::filesystem::path root_;
};

// Runs any program with `input` on its standard input and captures both output streams.
ServerRun RunProgram(const std::vector<std::string>& argv, const std::string& input,
                     const RunOptions& options = {});

// The command line that starts `program` of the build under test, without its arguments: the
// emulator's words, if any, then the program.
std::vector<std::string> EmulatedCommand(const std::string& program);

// The command line that starts the server under test, without its arguments.
std::vector<std::string> ServerCommand();

// The plugin library the server folders get.
std::string PluginUnderTest();

// The level-preview program under test: the one QM_TEST_LEVEL_PREVIEW names, or `built` (this
// build's own, which only the tests that run it are given) when that names none.
std::string LevelPreviewUnderTest(const std::string& built);

// The path UTF-8 text names, on every system.
std::filesystem::path PathFromUtf8(const std::string& text);

// A new, empty folder below the system's temporary directory, its name `prefix` and a random
// number.
std::filesystem::path MakeTempDir(const std::string& prefix);

std::string ReadFile(const std::filesystem::path& path);

// Writes exactly these bytes; throws when it cannot.
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

// The names of what `dir` holds.
std::set<std::string> NamesIn(const std::filesystem::path& dir);

// `text` with each CR LF as LF: a Windows program's text streams end their lines in CR LF.
std::string WithLf(const std::string& text);

}  // namespace qm_test

namespace qm_test {

// A running server-sim fed one console line at a time, for sessions that change files between
// commands. Standard error is kept in a file and can be read at any time.
class ServerSession {
 public:
  ServerSession(const ServerFolder& folder, const std::vector<std::string>& extra_args = {});
  // Runs `argv` (ServerCommand() and its arguments) with `options`; standard error goes to the
  // file `err_path`.
  ServerSession(const std::vector<std::string>& argv, const RunOptions& options,
                std::filesystem::path err_path);
  ~ServerSession();
  ServerSession(const ServerSession&) = delete;
  ServerSession& operator=(const ServerSession&) = delete;

  // Sends one console line.
  void send(const std::string& line);
  // Sends `line` and returns the output lines up to and including the first line that starts
  // with `prefix`. Throws when the server ends first or prints nothing for a long time.
  std::vector<std::string> command(const std::string& line, const std::string& prefix);
  // Reads output lines until one starts with `prefix`; returns all of them.
  std::vector<std::string> read_until(const std::string& prefix);
  // Stops reading standard output and closes it, as a reader that goes away does: the server's
  // later writes to it fail.
  void close_output();
  // Closes standard input and waits for the exit; returns the exit code and the remaining output
  // (none once close_output was called).
  int finish(std::vector<std::string>* rest = nullptr);
  std::string err() const;
  int pid() const { return pid_; }

 private:
  bool read_line(std::string& line);
  int pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string pending_;
  std::filesystem::path err_path_;
};

}  // namespace qm_test
