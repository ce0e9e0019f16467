// What a server's record holds, and the system's table of locks read, on every system.
#include <algorithm>
#include <charconv>

#include "sim/server/server_lock.h"

namespace sim {
namespace {

// The next word of `text` from `at`, separated by blanks; empty at the end.
std::string_view NextWord(std::string_view text, std::size_t& at) {
  const std::size_t begin = text.find_first_not_of(' ', at);
  if (begin == std::string_view::npos) {
    at = text.size();
    return {};
  }
  const std::size_t end = std::min(text.find(' ', begin), text.size());
  at = end;
  return text.substr(begin, end - begin);
}

template <typename Number>
bool ReadNumber(std::string_view text, Number& value, int base = 10) {
  const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return error == std::errc() && stop == text.data() + text.size() && !text.empty();
}

}  // namespace

std::optional<unsigned long> LockHolderId(const std::string& content, bool& ours) {
  ours = true;
  if (content.empty()) return std::nullopt;
  unsigned long id = 0;
  const char* const end = content.data() + content.size();
  const auto [stop, error] = std::from_chars(content.data(), end, id);
  if (error != std::errc() || stop == content.data() || stop + 1 != end || *stop != '\n') {
    ours = false;
    return std::nullopt;
  }
  return id;
}

// Each line: "<n>: [->] FLOCK ADVISORY WRITE <pid> <major>:<minor>:<inode> <start> <end>", the
// device numbers in hexadecimal; "->" marks a process waiting for the lock, not holding it.
std::optional<unsigned long> LockTableHolder(std::string_view table, unsigned major, unsigned minor,
                                             unsigned long long inode) {
  while (!table.empty()) {
    const std::size_t line_end = std::min(table.find('\n'), table.size());
    const std::string_view line = table.substr(0, line_end);
    table.remove_prefix(std::min(line_end + 1, table.size()));
    std::size_t at = 0;
    NextWord(line, at);  // the line's number
    std::string_view kind = NextWord(line, at);
    if (kind == "->") continue;
    if (kind != "FLOCK" || NextWord(line, at).empty() || NextWord(line, at) != "WRITE") continue;
    unsigned long pid = 0;
    if (!ReadNumber(NextWord(line, at), pid) || pid == 0) continue;
    const std::string_view file = NextWord(line, at);
    const std::size_t first = file.find(':');
    const std::size_t second = file.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    unsigned file_major = 0;
    unsigned file_minor = 0;
    unsigned long long file_inode = 0;
    if (ReadNumber(file.substr(0, first), file_major, 16) &&
        ReadNumber(file.substr(first + 1, second - first - 1), file_minor, 16) &&
        ReadNumber(file.substr(second + 1), file_inode) && file_major == major &&
        file_minor == minor && file_inode == inode) {
      return pid;
    }
  }
  return std::nullopt;
}

}  // namespace sim
