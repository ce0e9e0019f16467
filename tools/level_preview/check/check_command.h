// level-preview check: the check command's flow and report, from the file named to what the
// plugin will make of it, its repair (--fix) and the diff of that repair (--diff).
// check/ holds check, its repairs and diff, the encodings and what a read saw; it includes base/,
// the plugin's core and host headers, preview/'s computation and the top's shared files, never
// picture/ or cli.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace level_preview {

// Runs `level-preview check [--fix | --diff] [FILE]`, `args` without "check"; the report goes to
// `out`, an error line to `err`. Returns the exit status (exit_status.h). --diff ends with check's
// status of the file as it is, so that a script can gate on it.
int RunCheck(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace level_preview
