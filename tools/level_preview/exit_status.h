// level-preview's exit statuses: each has one meaning, in the preview and in check.
#pragma once

namespace level_preview {

inline constexpr int kExitOk = 0;          // done; for check, nothing to report
inline constexpr int kExitUnusable = 1;    // the plugin cannot use the levels.json
inline constexpr int kExitUsage = 2;       // bad arguments or entry tokens
inline constexpr int kExitWarnings = 3;    // check: the plugin uses the file, not quite as written
inline constexpr int kExitNotWritten = 4;  // a picture was not written (cannot write, cannot draw)
inline constexpr int kExitOutputFailed = 5;  // standard output could not be written (disk full)
inline constexpr int kExitFailed = 6;        // level-preview itself failed (out of memory)

}  // namespace level_preview
