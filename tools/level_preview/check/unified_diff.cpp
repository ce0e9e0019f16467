// The unified diff of two texts whose line i is the same line in both: hunks of the changed lines
// with three lines of context around them.
#include "tools/level_preview/check/unified_diff.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include <fmt/format.h>

namespace level_preview {
namespace {

// The lines of `text`, each with its line end; a last line without one is kept as it is.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::size_t size = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(0, size));
    text.remove_prefix(size);
  }
  return lines;
}

void AppendLine(std::string& out, char mark, std::string_view line) {
  out += mark;
  out += line;
  if (!line.ends_with('\n')) out += "\n\\ No newline at end of file\n";
}

}  // namespace

std::string UnifiedDiff(const std::string& old_name, const std::string& new_name,
                        const std::string& old_text, const std::string& new_text) {
  const std::vector<std::string_view> old_lines = Lines(old_text);
  const std::vector<std::string_view> new_lines = Lines(new_text);
  // The repairs keep the lines, so line i of one text is line i of the other.
  const std::size_t count = std::max(old_lines.size(), new_lines.size());
  const auto line = [](const std::vector<std::string_view>& lines, std::size_t i) {
    return i < lines.size() ? std::optional<std::string_view>(lines[i]) : std::nullopt;
  };
  std::vector<std::size_t> changed;
  for (std::size_t i = 0; i < count; ++i) {
    if (line(old_lines, i) != line(new_lines, i)) changed.push_back(i);
  }
  if (changed.empty()) return {};
  constexpr std::size_t kContext = 3;
  std::string out = fmt::format("--- {}\n+++ {}\n", old_name, new_name);
  for (std::size_t c = 0; c < changed.size();) {
    // A hunk: changed lines no more than twice the context apart, with the context around them.
    std::size_t last = c;
    while (last + 1 < changed.size() && changed[last + 1] - changed[last] <= 2 * kContext) ++last;
    const std::size_t from = changed[c] >= kContext ? changed[c] - kContext : 0;
    const std::size_t to = std::min(count, changed[last] + kContext + 1);
    const auto counted = [&](const std::vector<std::string_view>& lines) {
      return std::min(to, lines.size()) - std::min(from, lines.size());
    };
    const std::size_t old_count = counted(old_lines);
    const std::size_t new_count = counted(new_lines);
    out += fmt::format("@@ -{},{} +{},{} @@\n", from + 1, old_count, from + 1, new_count);
    for (std::size_t i = from; i < to;) {
      if (line(old_lines, i) == line(new_lines, i)) {
        AppendLine(out, ' ', old_lines[i]);
        ++i;
        continue;
      }
      std::size_t run = i;
      while (run < to && line(old_lines, run) != line(new_lines, run)) ++run;
      for (std::size_t j = i; j < run; ++j) {
        if (const auto old_line = line(old_lines, j)) AppendLine(out, '-', *old_line);
      }
      for (std::size_t j = i; j < run; ++j) {
        if (const auto new_line = line(new_lines, j)) AppendLine(out, '+', *new_line);
      }
      i = run;
    }
    c = last + 1;
  }
  return out;
}

}  // namespace level_preview
