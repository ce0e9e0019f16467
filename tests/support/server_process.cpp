// Processes for end-to-end tests on a POSIX system: captured runs and interactive sessions of
// server-sim, directly or through an emulator (ServerCommand).
#include "support/server_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace qm_test {
namespace fs = std::filesystem;

namespace {

// In a child about to start a program: the working folder and environment `options` ask for.
void Apply(const RunOptions& options) {
  // Runs between fork and execv, so each failure ends the child with _exit: the copied test
  // process must not unwind or run exit handlers. 126 marks a failed setup, 127 a failed execv.
  if (!options.working_dir.empty() && chdir(options.working_dir.c_str()) != 0) _exit(126);
  for (const std::string& entry : options.environment) {
    // Splits at the first '=', so "A=b=c" sets A to "b=c" and "A=" sets it to an empty value. An
    // entry without '=' ends the child.
    const std::size_t equals = entry.find('=');
    if (equals == std::string::npos ||
        setenv(entry.substr(0, equals).c_str(), entry.c_str() + equals + 1, 1) != 0) {
      _exit(126);
    }
  }
  if (options.file_size_limit >= 0) {
    const rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                       static_cast<rlim_t>(options.file_size_limit)};
    // An ignored signal stays ignored across execv, and the limit is kept too, so both reach the
    // started program.
    if (signal(SIGXFSZ, SIG_IGN) == SIG_ERR || setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
  }
}

}  // namespace

// Passes input and output through files in a scratch folder, not pipes, so the parent can simply
// wait for the exit: no amount of output can block the child.
ServerRun RunProgram(const std::vector<std::string>& argv, const std::string& input,
                     const RunOptions& options) {
  const fs::path scratch = MakeTempDir("qm-run-");
  WriteFile(scratch / "in", input);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int in = open((scratch / "in").c_str(), O_RDONLY);
    // Opened before Apply changes the folder, so a relative output path counts from the test's own
    // working folder. A relative argv[0] is looked up after it, from working_dir.
    const fs::path output = options.output.empty() ? scratch / "out" : options.output;
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open((scratch / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    Apply(options);
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    // execv needs a null pointer after the last argument.
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  ServerRun run;
  // A program ended by a signal reports 128 plus its number, as shells do: SIGKILL (9) gives 137.
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (options.output.empty()) run.out = ReadFile(scratch / "out");
  run.err = ReadFile(scratch / "err");
  fs::remove_all(scratch);
  return run;
}

ServerRun ServerFolder::run(const std::string& input,
                            const std::vector<std::string>& extra_args) const {
  std::vector<std::string> argv = ServerCommand();
  argv.insert(argv.end(), {"--root", root_.string()});
  argv.insert(argv.end(), extra_args.begin(), extra_args.end());
  return RunProgram(argv, input);
}

}  // namespace qm_test

namespace qm_test {

namespace {

std::vector<std::string> SessionCommand(const ServerFolder& folder,
                                        const std::vector<std::string>& extra_args) {
  std::vector<std::string> argv = ServerCommand();
  argv.insert(argv.end(), {"--root", folder.root().string()});
  argv.insert(argv.end(), extra_args.begin(), extra_args.end());
  return argv;
}

}  // namespace

// Standard error lands inside the server folder, so err() has a file to read only while that
// folder exists.
ServerSession::ServerSession(const ServerFolder& folder, const std::vector<std::string>& extra_args)
    : ServerSession(SessionCommand(folder, extra_args), {}, folder.root() / "session-stderr.txt") {}

ServerSession::ServerSession(const std::vector<std::string>& argv, const RunOptions& options,
                             fs::path err_path)
    : err_path_(std::move(err_path)) {
  int to_child[2];
  int from_child[2];
  if (pipe(to_child) != 0 || pipe(from_child) != 0) throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    const int err = open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(to_child[0], STDIN_FILENO);
    dup2(from_child[1], STDOUT_FILENO);
    if (err >= 0) dup2(err, STDERR_FILENO);
    // Were the child to keep this write end, its standard input would never reach end of file,
    // even after finish closes the parent's end.
    close(to_child[1]);
    close(from_child[0]);
    Apply(options);
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(to_child[0]);
  // The parent's copy of the write end must go, or read_line would never see the end of the
  // output.
  close(from_child[1]);
  in_ = to_child[1];
  out_ = from_child[0];
  // Applies to the whole test process: writing to a server that is gone then returns an error,
  // which send turns into an exception.
  signal(SIGPIPE, SIG_IGN);
}

ServerSession::~ServerSession() {
  // finish sets pid_ to -1 once it has waited. The check matters because kill with -1 would signal
  // every process it may reach.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  if (in_ >= 0) close(in_);
  if (out_ >= 0) close(out_);
}

void ServerSession::send(const std::string& line) {
  const std::string text = line + "\n";
  std::size_t done = 0;
  // A pipe may take only part of the text, so the rest is sent from where the last write stopped.
  while (done < text.size()) {
    const ssize_t n = write(in_, text.data() + done, text.size() - done);
    if (n <= 0) throw std::runtime_error("server-sim stopped reading its input");
    done += static_cast<std::size_t>(n);
  }
}

// Bytes past the returned line stay in pending_ for the next call: after reading "a\nb", "a" is
// returned and "b" waits for its line end. Returns false when the output ends.
bool ServerSession::read_line(std::string& line) {
  for (;;) {
    const std::size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      line = pending_.substr(0, end);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      pending_.erase(0, end + 1);
      return true;
    }
    pollfd ready{out_, POLLIN, 0};
    // A generous guard against a hung server, not a measure of speed.
    if (poll(&ready, 1, 60'000) <= 0)
      throw std::runtime_error("server-sim printed nothing for 60 s");
    char buffer[4096];
    const ssize_t n = read(out_, buffer, sizeof buffer);
    if (n <= 0) return false;
    pending_.append(buffer, static_cast<std::size_t>(n));
  }
}

std::vector<std::string> ServerSession::read_until(const std::string& prefix) {
  std::vector<std::string> lines;
  std::string line;
  while (read_line(line)) {
    lines.push_back(line);
    // The matching line comes last in the result; lines after it are left for the next read.
    if (line.starts_with(prefix)) return lines;
  }
  throw std::runtime_error("server-sim ended before printing \"" + prefix + "\"; stderr: " + err());
}

std::vector<std::string> ServerSession::command(const std::string& line,
                                                const std::string& prefix) {
  send(line);
  return read_until(prefix);
}

void ServerSession::close_output() {
  if (out_ >= 0) close(out_);
  // Tells finish to skip reading and the destructor not to close the descriptor again.
  out_ = -1;
}

int ServerSession::finish(std::vector<std::string>* rest) {
  // End of input is what tells the server to stop, so this comes before reading the rest.
  close(in_);
  in_ = -1;
  std::string line;
  // Drained even when `rest` is null: a server blocked on a full pipe would never exit, and
  // waitpid would not return.
  while (out_ >= 0 && read_line(line)) {
    if (rest != nullptr) rest->push_back(line);
  }
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string ServerSession::err() const { return ReadFile(err_path_); }

}  // namespace qm_test
