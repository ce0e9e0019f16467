// The level-preview command line: the arguments parsed and each command run, with its exit status.
// tools/level_preview/ holds main, this and what both commands share (exit_status.h,
// standard_output, help_layout); the rooms preview/, check/ and picture/ include base/ and these
// shared files, never cli.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "tools/level_preview/exit_status.h"

namespace level_preview {

// Runs `level-preview levels.json [<v> ...] [--at-least N] [--summary] [--png FILE] [--svg FILE]`,
// `level-preview check [FILE]` or `level-preview --version`, with the exit statuses of
// exit_status.h; `args` excludes the program's name and is narrow text of the system
// (base/system_text.h), as the plugin's reader opens files by it. The report goes to `out`, one
// error line to `err`; returns the exit status. Pictures are written before the report, so a failed
// run prints no report. Whether `out` got written is the caller's to check (standard_output.h);
// an exception other than a picture's failure (out of memory) is passed on.
int RunLevelPreview(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Returns what `run` returns. An exception that leaves it (out of memory, or a fault of the
// program) has unwound the run, so no temporary file stays behind; it is said on standard error
// ("level-preview: out of memory") and gets a status of its own, kExitFailed.
int RunGuarded(const std::function<int()>& run);

}  // namespace level_preview
