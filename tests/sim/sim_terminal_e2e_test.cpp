// server-sim at a terminal (a pseudo-terminal): the prompt, history with the Up key, completion,
// colour swatches, the start-up hint, and Ctrl-C and Ctrl-D ending the session as `quit` does.
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>
#include <string>

#include "support/server_process.h"

namespace {

using qm_test::ServerFolder;

const std::string kGoodConfig = R"({"Chance": 1, "MinLevel": 30, "MaxLevel": 150})";
const std::string kUnloaded = "host: unloaded Quillomarvence (FMemory outstanding 0)";

// server-sim --trace on a folder, its standard streams a pseudo-terminal this test types into.
class Terminal {
 public:
  explicit Terminal(const ServerFolder& folder) {
    winsize size{};
    size.ws_row = 40;
    size.ws_col = 120;
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) throw std::runtime_error("forkpty failed");
    if (pid_ == 0) {
      setenv("TERM", "xterm", 1);
      const std::string root = folder.root().string();
      execl(QM_SERVER_SIM, QM_SERVER_SIM, "--root", root.c_str(), "--trace",
            static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Terminal() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(master_);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Waits for the prompt and for the line editor to take the terminal (out of its line mode):
  // keys typed before that would be taken by the terminal's own line mode (a Ctrl-D there would
  // be an end of input nobody reads).
  void wait_for_prompt() {
    wait_for("> ");
    for (int waited_ms = 0;; ++waited_ms) {
      termios modes{};
      if (tcgetattr(master_, &modes) != 0) throw std::runtime_error("tcgetattr failed");
      if ((modes.c_lflag & ICANON) == 0) return;
      // A guard against a hung server, not a measure of speed.
      if (waited_ms > 30'000) throw std::runtime_error("the line editor never took the terminal");
      usleep(1000);
    }
  }

  void type(const std::string& keys) {
    if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
      throw std::runtime_error("cannot type into the terminal");
    }
  }

  // Everything shown so far and up to the first `text` not yet waited for.
  std::string wait_for(const std::string& text) {
    for (;;) {
      const auto found = screen_.find(text, seen_);
      if (found != std::string::npos) {
        seen_ = found + text.size();
        return screen_;
      }
      if (!read_more())
        throw std::runtime_error("the terminal closed before showing \"" + text + "\":\n" +
                                 screen_);
    }
  }

  // Reads to the end of the session; returns the exit code.
  int finish() {
    while (read_more()) {
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // What the screen got after the last text waited for.
  std::string rest() const { return screen_.substr(seen_); }

 private:
  bool read_more() {
    pollfd ready{master_, POLLIN, 0};
    // A guard against a hung server, not a measure of speed.
    if (poll(&ready, 1, 30'000) <= 0)
      throw std::runtime_error("the terminal showed nothing for 30 s:\n" + screen_);
    char buffer[4096];
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;  // EIO once the server has closed its side
    screen_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int master_ = -1;
  std::string screen_;
  std::size_t seen_ = 0;
};

// The last line on `screen` that starts with `start`, without its line end.
std::string LastLineStarting(const std::string& screen, const std::string& start) {
  const auto at = screen.rfind(start);
  if (at == std::string::npos) return {};
  return screen.substr(at, screen.find("\r\n", at) - at);
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(sim_terminal_e2e_test, up_recalls_a_line_and_ctrl_d_ends_on_a_new_line) {
  ServerFolder folder;
  folder.write_config(kGoodConfig);
  Terminal terminal(folder);
  terminal.wait_for("host: loaded Quillomarvence");
  terminal.wait_for_prompt();
  terminal.type("help\r");
  terminal.wait_for("  Quillomarvence.Reload\r\n");
  // Up, as a terminal sends it in either cursor-key mode, brings the line back to run again.
  terminal.wait_for_prompt();
  terminal.type("\x1b[A\r");
  terminal.wait_for("  Quillomarvence.Reload\r\n");
  terminal.wait_for_prompt();
  terminal.type("\x1bOA\r");
  const std::string screen = terminal.wait_for("  Quillomarvence.Reload\r\n");
  EXPECT_EQ(Count(screen, "plugin commands:"), 3u) << screen;

  terminal.wait_for_prompt();
  terminal.type("\x04");
  EXPECT_EQ(terminal.finish(), 0);
  const std::string rest = terminal.rest();
  EXPECT_NE(rest.find("\r\nhost: RemoveHook"), std::string::npos) << rest;
  EXPECT_NE(rest.find(kUnloaded), std::string::npos) << rest;
}

TEST(sim_terminal_e2e_test, ctrl_c_unloads_the_plugins_and_ends_the_server) {
  ServerFolder folder;
  folder.write_config(kGoodConfig);
  Terminal terminal(folder);
  terminal.wait_for_prompt();
  // Completion of a command name, also after noplayer, then a line half typed when Ctrl-C comes:
  // it is not run.
  terminal.type("quillomarvence.pa\t\r");
  terminal.wait_for("chat 0 0 1 1: Chance 1; MinLevel 30; MaxLevel 150");
  terminal.wait_for_prompt();
  terminal.type("noplayer quillomarvence.pa\t\r");
  terminal.wait_for("note: Quillomarvence.Params ran with no player, so no chat line was shown");
  terminal.wait_for_prompt();
  terminal.type("roll 5");
  terminal.wait_for("roll 5");
  terminal.type("\x03");
  EXPECT_EQ(terminal.finish(), 0);
  const std::string rest = terminal.rest();
  EXPECT_EQ(rest.find("level "), std::string::npos) << rest;
  EXPECT_NE(rest.find(kUnloaded), std::string::npos) << rest;
}

TEST(sim_terminal_e2e_test, the_screen_shows_colour_swatches_and_a_failed_start_up) {
  ServerFolder folder;
  Terminal terminal(folder);
  terminal.wait_for(
      "plugin Quillomarvence did not start: Can't open levels.json\r\n"
      "  once that is fixed, load it with: plugins.load Quillomarvence\r\n");
  terminal.wait_for_prompt();
  folder.write_config(kGoodConfig);
  terminal.type("plugins.load Quillomarvence\r");
  terminal.wait_for("plugin Quillomarvence loaded");
  terminal.wait_for_prompt();
  terminal.type("Quillomarvence.Params\r");
  terminal.wait_for(
      "\x1b[48;2;0;0;255m  \x1b[0m chat 0 0 1 1: Chance 1; MinLevel 30; MaxLevel 150\r\n");
  terminal.wait_for_prompt();
  terminal.type("quit\r");
  EXPECT_EQ(terminal.finish(), 0);
}

// Characters of two, three and four bytes typed at the terminal reach the console whole.
TEST(sim_terminal_e2e_test, characters_of_several_bytes_are_typed_whole) {
  ServerFolder folder;
  folder.write_config(kGoodConfig);
  Terminal terminal(folder);
  terminal.wait_for_prompt();
  const std::string word = "caf\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  terminal.type(word + "\r");
  terminal.wait_for("unknown command: ");
  const std::string screen = terminal.wait_for("\r\n");
  EXPECT_EQ(LastLineStarting(screen, "unknown command: "), "unknown command: " + word) << screen;
  terminal.wait_for_prompt();
  terminal.type("quit\r");
  EXPECT_EQ(terminal.finish(), 0);
}

// The history keeps the newest 1000 lines: after 1001, going up as far as it goes (and once
// more) reaches the second line typed, not the first.
TEST(sim_terminal_e2e_test, the_history_keeps_the_newest_thousand_lines) {
  ServerFolder folder;
  folder.write_config(kGoodConfig);
  Terminal terminal(folder);
  for (int line = 1; line <= 1001; ++line) {
    terminal.wait_for_prompt();
    const std::string text = "h" + std::to_string(line);
    terminal.type(text + "\r");
    terminal.wait_for("unknown command: " + text + "\r\n");
  }
  terminal.wait_for_prompt();
  std::string ups;
  for (int up = 0; up < 1002; ++up) ups += "\x1b[A";
  terminal.type(ups + "\r");
  terminal.wait_for("unknown command: ");
  const std::string screen = terminal.wait_for("\r\n");
  EXPECT_EQ(LastLineStarting(screen, "unknown command: "), "unknown command: h2")
      << screen.substr(screen.size() - 300);
  terminal.wait_for_prompt();
  terminal.type("quit\r");
  EXPECT_EQ(terminal.finish(), 0);
}

}  // namespace
