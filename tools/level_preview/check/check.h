// level-preview check: what the plugin will make of a levels.json, problem by problem.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/level_parameters.h"
#include "tools/level_preview/exit_status.h"

namespace level_preview {

// Where in the file a problem lies: 1-based line and column. Columns count bytes; a byte-order
// mark, which editors do not show, is not counted.
struct FilePosition {
  std::size_t line = 1;
  std::size_t column = 1;
};

struct CheckProblem {
  // A note tells of something the plugin reads as meant and does not count for the exit status.
  enum class Severity { kNote, kWarning, kError };
  Severity severity = Severity::kWarning;
  std::optional<FilePosition> at;  // none for the file as a whole
  std::string text;
  std::size_t offset = 0;  // with `at`: the byte of the text checked it stands for
  // The keys the plugin reads whose values the problem is about (a value's warning, MinLevel above
  // MaxLevel); empty for any other.
  std::vector<std::string> about;
};

struct CheckResult {
  std::vector<CheckProblem> problems;  // the file as a whole first, then in the order of the file
  // What the plugin puts in force from this file, converted by the plugin's own functions; none
  // when it cannot use the file.
  std::optional<Quillomarvence::LevelParameterSet> values;
  std::string plugin_error;  // the text the plugin fails with when it cannot use the file
  // Of kDrawPairs combinations of the plugin's draws, those that raise a level rolled below
  // MinLevel under `values`: the preview's own count (RaisingCombinations). 0 without values.
  std::uint64_t raising = 0;
};

// Reads `path` with the plugin's reader and conversions and explains the outcome. A name that
// exists and is no regular file or folder (a named pipe, a device) is not opened: the plugin
// would wait on it or read what a device gives.
CheckResult CheckLevelsFile(const std::string& path);

// The same for the bytes of a file, as the plugin's reader reads them from a file holding them.
CheckResult CheckLevelsText(const std::string& bytes);

// Where `offset` lies in `text`, as check counts (a leading byte-order mark not counted).
FilePosition PositionInText(std::string_view text, std::size_t offset);

// WriteCheckReport's two parts: the problems, then the verdict.
void WriteCheckProblems(std::ostream& out, const std::string& path,
                        const std::vector<CheckProblem>& problems);
void WriteCheckVerdict(std::ostream& out, const std::string& path, const CheckResult& result);

// One line per problem, "<path>:<line>:<column>: warning: <text>" (without line and column for
// the file as a whole; "error" and "note" for the other severities), then one line saying what
// the plugin will do with the file and, when it uses it, one saying what share of the rolls below
// MinLevel its Chance raises.
void WriteCheckReport(std::ostream& out, const std::string& path, const CheckResult& result);

// kExitUnusable when the plugin cannot use the file, kExitWarnings when there is anything else
// to report but notes, kExitOk otherwise.
int CheckExitStatus(const CheckResult& result);

// Edits between `a` and `b` with ASCII case ignored (an insertion, a deletion, a replacement or
// two neighbours swapped count one each), for did-you-mean; 2 stands for two or more, and for
// any pair of more than 64 bytes or whose lengths differ by more than one.
int EditsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace level_preview
