// level-preview check --fix: the mistakes in a levels.json whose repair has one meaning, repaired,
// and the result read again with the plugin's own reader.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "tools/level_preview/check/check.h"

namespace level_preview {

// One repair made, or one finding left as it is with the reason why.
struct FixNote {
  std::optional<FilePosition> at;  // in the file as it was; none for the file as a whole
  std::string text;
};

struct FixOutcome {
  std::string repaired;  // the bytes to write; the file's own when nothing was repaired
  std::vector<FixNote> repairs;
  std::vector<FixNote> not_repaired;  // findings no repair was made for, with the reason
  // The text positions refer to: the file's bytes, or for a file saved as UTF-16 or UTF-32, its
  // text in UTF-8 (lines as in the file, columns counting the bytes of that text).
  std::string shown;
  // The check of `repaired`, each problem placed in `shown` (the places of the file as it was).
  CheckResult check;
  // The plugin's reader reads `repaired` and takes its values as the repairs mean them.
  bool usable = false;
  // When repairs were made but the result is not usable, why nothing may be written: the plugin
  // could not use the result, or could but not certainly with the values meant.
  std::string refusal;
};

// At most this many rounds of repairs: each round repairs the syntax error the reader stopped at
// (which hides any after it), or every key and value that needs it once the file reads.
inline constexpr int kMaxRepairRounds = 100;

// Repairs `bytes`, the whole of a levels.json: saved as UTF-16 or UTF-32, to UTF-8; a read key in
// another letter case or one edit away, where the key is absent and no other read key is as near,
// to the key; a number written as a string to the number; a comma before '}' or ']' removed; a
// comment removed, keeping its line ends and a blank between two tokens; typographic quotes used
// as JSON's to straight ones; Chance's decimal comma to a point; a number's missing 0 before its
// point. Nothing is repaired in a file the plugin reads as it is. The result is usable only where
// the plugin takes every value as the file meant it: no key a repair touched written again in any
// form, no repaired value one check warns about, every other value byte for byte as written.
FixOutcome RepairLevelsText(const std::string& bytes);

}  // namespace level_preview
