// The line editor on Linux: libedit (BSD-licensed) through its readline-compatible interface. Keys
// come through a reader of our own, so that a stop signal ends a read that is waiting for one.
#include "sim/console/line_editor.h"

#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <editline/readline.h>

#include "base/utf.h"
#include "sim/console/console_input.h"
#include "sim/host/commands.h"

namespace sim {
namespace {

constexpr int kHistoryLines = 1000;
constexpr int kReplacement = 0xFFFD;

// One byte of standard input; false at its end, on an error, or at a stop.
bool ReadByte(unsigned char& byte) {
  for (;;) {
    if (!WaitForInput()) return false;
    const ssize_t n = read(STDIN_FILENO, &byte, 1);
    if (n == 1) return true;
    if (n == 0 || (errno != EINTR && errno != EAGAIN)) return false;
  }
}

// The next character typed, decoded from UTF-8 (a malformed sequence gives U+FFFD), or EOF.
int ReadKey(FILE*) {
  unsigned char lead = 0;
  if (!ReadByte(lead)) return EOF;
  if (lead < 0x80) return lead;
  const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  std::string bytes(1, static_cast<char>(lead));
  int code = lead & (0xFF >> (length + 1));
  for (int i = 1; i < length; ++i) {
    unsigned char next = 0;
    if (!ReadByte(next)) return EOF;
    bytes.push_back(static_cast<char>(next));
    code = (code << 6) | (next & 0x3F);
  }
  return base::IsValidUtf8(bytes) ? code : kReplacement;
}

// Where Tab finds command names; set while an editor exists.
CommandNames* completion_names = nullptr;

// libedit's generator: with state 0 it collects the names starting with `text` (ASCII case
// ignored), then hands out one copy (which libedit frees) per call until none are left.
char* NextCommandName(const char* text, int state) {
  static std::vector<std::string> matches;
  static std::size_t next = 0;
  if (state == 0) {
    matches.clear();
    next = 0;
    const std::string prefix = base::AsciiLower(text);
    if (completion_names != nullptr) {
      for (const auto& name : (*completion_names)()) {
        if (base::AsciiLower(name).starts_with(prefix)) matches.push_back(name);
      }
    }
  }
  return next < matches.size() ? strdup(matches[next++].c_str()) : nullptr;
}

// Tab completes the command word (after an optional `noplayer`), never file names.
char** CompleteCommand(const char* text, int start, int) {
  rl_attempted_completion_over = 1;
  const std::vector<std::string_view> before =
      SplitWords(std::string_view(rl_line_buffer, static_cast<std::size_t>(start)));
  if (!before.empty() && !(before.size() == 1 && base::AsciiLower(before[0]) == "noplayer"))
    return nullptr;
  return rl_completion_matches(text, &NextCommandName);
}

class LineEditor final : public ConsoleInput {
 public:
  LineEditor(std::string prompt, CommandNames names)
      : prompt_(std::move(prompt)), names_(std::move(names)) {
    // Console lines are UTF-8 whatever the locale, and libedit turns characters into bytes by the
    // locale's rules.
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) std::setlocale(LC_CTYPE, "");
    // libedit's own handlers would send the signal on to the whole process group.
    rl_catch_signals = 0;
    rl_getc_function = &ReadKey;
    completion_names = &names_;
    rl_attempted_completion_function = &CompleteCommand;
    // The prompt and the echo stay off standard output when that is not the screen.
    if (isatty(STDOUT_FILENO) != 1) rl_outstream = stderr;
    rl_initialize();
    using_history();
    stifle_history(kHistoryLines);
  }
  ~LineEditor() override { completion_names = nullptr; }
  LineEditor(const LineEditor&) = delete;
  LineEditor& operator=(const LineEditor&) = delete;

  LineRead Read(std::string& line) override {
    char* text = readline(prompt_.c_str());
    if (text == nullptr || StopRequested()) {
      std::free(text);
      std::fputc('\n', rl_outstream);
      std::fflush(rl_outstream);
      return LineRead::kEnd;
    }
    line.assign(text);
    std::free(text);
    if (!line.empty() && line != last_) {
      add_history(line.c_str());
      last_ = line;
    }
    if (line.size() > kMaxLineBytes) {
      line.resize(kMaxLineBytes);
      return LineRead::kOverlong;
    }
    return LineRead::kLine;
  }

 private:
  std::string prompt_;
  CommandNames names_;
  std::string last_;  // the newest history entry
};

}  // namespace

std::unique_ptr<ConsoleInput> OpenLineEditor(const std::string& prompt, CommandNames names) {
  return std::make_unique<LineEditor>(prompt, std::move(names));
}

}  // namespace sim
