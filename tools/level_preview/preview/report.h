// The preview as text: exact counts printed as correctly rounded decimals.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>

#include "core/level_parameters.h"
#include "host/game_types.h"
#include "tools/level_preview/preview/distribution.h"

namespace level_preview {

// Digits after the decimal point of shares (in percent) and means in the table; at most
// kMaxDecimals.
inline constexpr int kDecimals = 6;
inline constexpr int kMaxDecimals = 9;

// `count` out of kCombinations as a percentage with `decimals` decimals, rounded to nearest
// (halves up) from the exact value: "3.333333". A non-zero share that rounds to zero prints as
// "<0.000001", so a listed level never reads as impossible.
std::string FormatShare(std::uint64_t count, int decimals = kDecimals);

// `level_sum` / kCombinations with `decimals` decimals, rounded to nearest (halves away from zero).
std::string FormatMean(Int128 level_sum, int decimals = kDecimals);

// An entry as the token that gives it: "<weight>:<lower>:<upper>", shortest round-trip floats.
std::string FormatEntry(const FDinoBaseLevelWeightEntry& entry);

// The parameters as one line: "Chance 0.5, MinLevel 30, MaxLevel 150".
std::string FormatParameters(const Quillomarvence::LevelParameterSet& params);

struct ReportOptions {
  // The table of levels; without it the report is a summary.
  bool table = true;
  // A level whose share of creatures at or above it, before and after, is added.
  std::optional<std::int32_t> at_least;
};

// The whole report: parameters and entries, what "before" is, the table (level, share before,
// share after), the share raised, the means before and after and any share asked for. Written to
// `out` through one buffer of bounded size, so its memory does not grow with the table's rows.
void WriteReport(std::ostream& out, const Distribution& distribution,
                 const Quillomarvence::LevelParameterSet& params,
                 std::span<const FDinoBaseLevelWeightEntry> entries,
                 const ReportOptions& options = {});

}  // namespace level_preview
