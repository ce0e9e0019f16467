// The level-preview command line: arguments, reading levels.json, output and exit status.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace level_preview {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;  // levels.json unusable, or an output file not written
inline constexpr int kExitUsage = 2;    // bad arguments or entry tokens

// Runs `level-preview levels.json [<v> ...] [--at-least N] [--summary] [--png FILE] [--svg FILE]`,
// or `level-preview check [FILE]` with the exit statuses of check.h; `args` excludes the program's
// name. The report goes to `out`, one error line to `err`; returns the exit status. Pictures are
// written before the report, so a failed run prints no report.
int RunLevelPreview(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace level_preview
