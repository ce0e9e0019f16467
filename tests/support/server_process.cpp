// Process handling for end-to-end tests: temporary server folders and captured runs.
#include "support/server_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace qm_test {
namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

fs::path MakeTempDir(const char* prefix) {
  std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

}  // namespace

std::vector<std::string> ServerRun::out_lines() const {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

ServerRun RunProgram(const std::vector<std::string>& argv, const std::string& input) {
  const fs::path scratch = MakeTempDir("qm-run-");
  WriteFile(scratch / "in", input);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int in = open((scratch / "in").c_str(), O_RDONLY);
    const int out = open((scratch / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open((scratch / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  ServerRun run;
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = ReadFile(scratch / "out");
  run.err = ReadFile(scratch / "err");
  fs::remove_all(scratch);
  return run;
}

ServerFolder::ServerFolder() : root_(MakeTempDir("qm-server-")) {
  fs::create_directories(plugin_dir());
  fs::copy_file(QM_PLUGIN_PATH, plugin_dir() / "Quillomarvence.so");
}

ServerFolder::~ServerFolder() {
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

fs::path ServerFolder::plugin_dir() const { return root_ / "ArkApi" / "Plugins" / "Quillomarvence"; }

fs::path ServerFolder::config_path() const { return plugin_dir() / "levels.json"; }

void ServerFolder::write_config(const std::string& bytes) const { WriteFile(config_path(), bytes); }

void ServerFolder::remove_config() const { fs::remove(config_path()); }

std::string ServerFolder::server_log() const { return ReadFile(root_ / "logs" / "server.log"); }

ServerRun ServerFolder::run(const std::string& input, const std::vector<std::string>& extra_args) const {
  std::vector<std::string> argv{QM_SERVER_SIM, "--root", root_.string()};
  argv.insert(argv.end(), extra_args.begin(), extra_args.end());
  return RunProgram(argv, input);
}

}  // namespace qm_test
