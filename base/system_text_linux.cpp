// Text at the system's edge on Linux: every path is its bytes, so narrow text is the path as it is.
#include <cstdio>

#include "base/system_text.h"

namespace base {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>{};
}

std::filesystem::path PathFromArgument(std::string_view argument) {
  return std::filesystem::path(argument);
}

std::string PathForMessage(const std::filesystem::path& path) { return path.string(); }

std::string TextFromNarrow(std::string_view narrow) { return std::string(narrow); }

std::string NarrowCodePageName() { return {}; }

std::optional<std::string> NarrowFromPath(const std::filesystem::path& path) {
  return path.string();
}

std::optional<std::filesystem::path> PathFromNarrow(std::string_view narrow) {
  return std::filesystem::path(narrow);
}

// Unreached on Linux, where every path has its narrow form.
std::string NotInCodePageText(std::string_view what) {
  return std::string(what) + " cannot be written as narrow text";
}

std::string QuotedForShell(std::string_view text) {
  constexpr std::string_view kPlain =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_@%+=:,./-";
  if (!text.empty() && text.find_first_not_of(kPlain) == std::string_view::npos) {
    return std::string(text);
  }
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string ShellCopyCommand(std::string_view from, std::string_view to) {
  return "cp -n " + QuotedForShell(from) + " " + QuotedForShell(to);
}

std::string ProgramFileName(std::string_view name) { return std::string(name); }

std::filesystem::path RunningProgramFolder() {
  std::error_code failed;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failed);
  return failed ? std::filesystem::path() : program.parent_path();
}

void WriteErrorLine(std::string_view utf8_line) {
  std::fwrite(utf8_line.data(), 1, utf8_line.size(), stderr);
  std::fflush(stderr);
}

// A terminal shows the bytes as they are.
ConsoleShowsText::ConsoleShowsText(ConsoleCodePage /*code_page*/) {}
ConsoleShowsText::~ConsoleShowsText() = default;

}  // namespace base
