// level-preview's preview: the preview command's flow once its arguments are parsed, from
// levels.json read as the plugin reads it to the pictures and the report.
// preview/ holds the exact distribution, the histogram's bins, the text report and this flow; it
// includes base/, the plugin's core, sim/'s roll model, picture/ (to hand the pictures over) and
// the top's shared files, never check/ or cli.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "host/game_types.h"
#include "tools/level_preview/picture/picture_files.h"
#include "tools/level_preview/preview/report.h"

namespace level_preview {

// `level-preview levels.json [<v> ...] [--at-least N] [--summary] [--png FILE] [--svg FILE]`, its
// arguments parsed.
struct PreviewRequest {
  std::string config;  // levels.json, narrow text of the system
  std::vector<FDinoBaseLevelWeightEntry> entries;
  PictureOptions pictures;
  ReportOptions report;
};

// Runs the preview: refuses the pictures' targets that would destroy a file, reads levels.json as
// the plugin does, computes the distribution, writes the pictures and then the report (to `out`,
// or to `err` when a picture goes to standard output), one error line to `err`. Returns the exit
// status (exit_status.h); a failed run prints no report.
int RunPreview(const PreviewRequest& request, std::ostream& out, std::ostream& err);

}  // namespace level_preview
